// zef-mkdata DIR: writes the sample data directory, a small complete game of
// procedural content, with the writers of the zefdata library.
#include <cstdio>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: zef-mkdata DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    mkdir(dir.c_str(), 0755);
    return 0;
}
