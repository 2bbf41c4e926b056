// Key scripts for whole-program runs.
#include "tools/zefdata/keyscript.h"

namespace {

// A time is the bare number; the "@" that at_pass puts before it is all that marks a step as
// counted in passes.
std::string at_ms(uint32_t ms) { return std::to_string(ms); }
std::string at_pass(uint32_t pass) { return "@" + std::to_string(pass); }

}  // namespace

KeyScript& KeyScript::key_at(uint32_t ms, bool down, int code) {
    // Steps go to the end of the text in call order; nothing here sorts them by time.
    text += at_ms(ms) + (down ? " down " : " up ") + std::to_string(code) + "\n";
    return *this;
}

KeyScript& KeyScript::key_at_pass(uint32_t pass, bool down, int code) {
    text += at_pass(pass) + (down ? " down " : " up ") + std::to_string(code) + "\n";
    return *this;
}

// tap(5, 28) writes "@5 down 28" and then "@6 up 28".
KeyScript& KeyScript::tap(uint32_t pass, int code) { return key_at_pass(pass, true, code).key_at_pass(pass + 1, false, code); }

KeyScript& KeyScript::tap_at(uint32_t ms, int code, uint32_t hold_ms) {
    // With the default hold, tap_at(1000, 57) gives "1000 down 57" and "1100 up 57".
    return key_at(ms, true, code).key_at(ms + hold_ms, false, code);
}

KeyScript& KeyScript::mouse_at_pass(uint32_t pass, int dx, int dy) {
    text += at_pass(pass) + " mouse " + std::to_string(dx) + " " + std::to_string(dy) + "\n";
    return *this;
}

KeyScript& KeyScript::button_at_pass(uint32_t pass, int button, bool down) {
    text += at_pass(pass) + " button " + std::to_string(button) + (down ? " down\n" : " up\n");
    return *this;
}

KeyScript& KeyScript::joy_at_pass(uint32_t pass, const uint32_t axes[6], uint32_t buttons) {
    text += at_pass(pass) + " joy";
    // The parameter is only a pointer, so the caller must supply six values.
    for (int i = 0; i < 6; i++) text += " " + std::to_string(axes[i]);
    text += " " + std::to_string(buttons) + "\n";
    return *this;
}

KeyScript& KeyScript::comment(const std::string& words) {
    // Only the start gets the "#", so words must hold no line break.
    text += "# " + words + "\n";
    return *this;
}
