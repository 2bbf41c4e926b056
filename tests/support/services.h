// The program's start-up services from the window to the menu click, as
// WinMain brings them up, for in-process runs of game modes on a copy of the
// sample data (tests and benchmarks). The caller points the platform at the
// data and configuration folders first.
#pragma once
#include <filesystem>
#include <string>

#include "main/app/colour.h"
#include "main/app/config.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/memheap.h"
#include "main/app/sound.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/level/camera.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "share/readbin.h"

// False when the window cannot be opened.
inline bool start_services() {
    clear_game_state();
    game_state.level_data_folder = LEVEL_DATA_FOLDER;
    game_state.content_switch = 1;
    game_state.pause_enabled = 1;
    game_state.sound_enabled = 1;
    if (!init_windows(win_module_instance(), nullptr, "", 1)) return false;
    init_dinput(win_module_instance(), main_window);
    read_config();
    memblock.units = MEMBLOCK_DEFAULT_UNITS;
    init_memblock();
    load_text_table("MISC\\ZEFFONT.FTI");
    text_table_loaded = 1;
    SOUND_Init(1);
    init_input();
    alloc_view_buffer();
    alloc_colour_nodes();
    load_system_palette();
    menu_load_push_sound();
    alloc_camera();
    return true;
}

// The same on a fresh copy of the data folder, as root/data with root/config
// beside it, with every heap check on (the benchmarks); false when the copy
// or the window fails.
inline bool start_services_on_copy(const std::string& data, const std::string& root) {
    std::error_code e;
    std::filesystem::remove_all(root, e);
    std::filesystem::create_directories(root + "/config");
    // Links are followed (no copy_symlinks): the copy never writes through one.
    std::filesystem::copy(data, root + "/data", std::filesystem::copy_options::recursive, e);
    if (e) return false;
    testing_use_dirs(root + "/data", root + "/config");
    MemInit(0xFFFFFFFFu);
    return start_services();
}
