// The real SDL window: this test runs itself again under a virtual X server
// (xvfb-run), not headless, where it opens the game's window, shows a frame
// and ends the way a player's close does. Skipped where xvfb-run is absent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main/app/display.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/app/winmain.h"

namespace {

bool on_path(const char* program) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// In the child: the window, one frame, then the pump until the close that
// ZEF_TEST_CLOSE_AFTER asks for arrives. Exit code 0 when it ended that way.
int show_one_frame() {
    if (!init_windows(win_module_instance(), nullptr, "", 1)) return 2;
    memblock.units = 64;
    init_memblock();
    alloc_view_buffer();
    uint8_t palette[768];
    for (int i = 0; i < 256; i++) {
        palette[3 * i] = uint8_t(i);
        palette[3 * i + 1] = uint8_t(255 - i);
        palette[3 * i + 2] = uint8_t(i * 3);
    }
    set_palette(0, 256, palette);
    for (int i = 0; i < VIEW_BYTES; i++) ViewBuffer[i] = uint8_t(i % VIEW_WIDTH * 256 / VIEW_WIDTH);
    present_view();
    for (int pass = 0; pass < 1000 && !game_state.quit_requested; pass++) pump_messages();
    int ended = game_state.quit_requested;
    close_windows();
    return ended ? 0 : 3;
}

TEST(RealWindow, OpensShowsAFrameAndClosesUnderAVirtualXServer) {
    if (getenv("ZEF_XVFB_CHILD")) {
        EXPECT_EQ(show_one_frame(), 0);
        return;
    }
    if (!on_path("xvfb-run") || !on_path("xauth")) GTEST_SKIP() << "xvfb-run is not installed";
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string command = std::string("xvfb-run -a -s '-screen 0 1024x768x24' env ZEF_HEADLESS=0 ZEF_XVFB_CHILD=1 "
                                      "ZEF_TEST_CLOSE_AFTER=5 '") +
                          self + "' --gtest_filter=RealWindow.* > /dev/null 2>&1";
    int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
