// The development lines that aliens write to debug.err (opcode 77):
// TYPE:number (x,y,z,heading) "text", read back in the order written.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/picture.h"

struct Note {
    std::string who;  // type and number, "XTUR:1"
    int x, y, z, heading;
    std::string text;
    size_t at;        // the line's number in the log
};

inline std::vector<Note> notes_of(const std::string& log) {
    std::vector<Note> out;
    const std::vector<std::string> lines = log_lines(log);
    for (size_t i = 0; i < lines.size(); i++) {
        char who[32], text[64];
        Note n;
        if (sscanf(lines[i].c_str(), "%31[^ (] (%d,%d,%d,%d) \"%63[^\"]\"", who, &n.x, &n.y, &n.z, &n.heading, text) !=
            6)
            continue;
        n.who = who;
        n.text = text;
        n.at = i;
        out.push_back(n);
    }
    return out;
}

// The notes of one alien, of one text when given.
inline std::vector<Note> of(const std::vector<Note>& notes, const std::string& who, const std::string& text = "") {
    std::vector<Note> out;
    for (const Note& n : notes)
        if (n.who == who && (text.empty() || n.text == text)) out.push_back(n);
    return out;
}
