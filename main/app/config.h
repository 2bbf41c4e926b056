// The configuration file ZEF.CFG and the live configuration record.
//
// read_config fills `config` from `ConfigDefaults` and then from the file;
// the options menu writes it back with write_config, listing only the keys
// whose values differ from their defaults. Modules read `config` directly.
#pragma once
#include <cstdint>

constexpr int CONFIG_KEY_BINDINGS = 29;   // KeyLeft .. KeySideR
constexpr int CONFIG_LINE_MAX = 255;      // characters of a line that count

struct ConfigRecord {
    char cddata[128];   // data path of the CD
    char hddata[128];   // data path on the hard disk; SCRATCH\ and SAVES\ lie below it
    int32_t hduse;      // install mode 1..6
    int32_t SoundIDX;
    uint32_t SoundID;
    int32_t SoundIRQ, SoundDMA;
    uint32_t SoundPort;
    int32_t SoundFX, SoundMusic;  // volumes in percent
    int32_t JoyOn;
    int32_t JoyMinX, JoyCenX, JoyMaxX, JoyMinY, JoyCenY, JoyMaxY, JoyMinZ, JoyCenZ, JoyMaxZ;
    int32_t JoyType;
    char JoyWAxesMap[7], JoyDAxesMap[7];
    char JoyWButtMap[5], JoyDButtMap[5];
    int32_t JoyWButtMapA, JoyWButtMapB, JoyWButtMapC, JoyWButtMapD, JoyWButtMapE, JoyWButtMapF,
        JoyWButtMapG, JoyWButtMapH, JoyWButtMapI, JoyWButtMapJ, JoyWButtMapK, JoyWButtMapL;
    int32_t JoyDButtMapA, JoyDButtMapB, JoyDButtMapC, JoyDButtMapD, JoyDButtMapE, JoyDButtMapF,
        JoyDButtMapG, JoyDButtMapH, JoyDButtMapI, JoyDButtMapJ, JoyDButtMapK, JoyDButtMapL;
    char MouseWButtMap[5], MouseDButtMap[5];
    int32_t MouseWButtMapA, MouseWButtMapB, MouseWButtMapC, MouseWButtMapD;
    int32_t MouseDButtMapA, MouseDButtMapB, MouseDButtMapC, MouseDButtMapD;
    char MouseWAxesMap[4], MouseDAxesMap[4];
    float MouseWXScale, MouseWYScale, MouseWZScale, MouseDXScale, MouseDYScale, MouseDZScale;
    // The key-binding block: 29 consecutive key codes, in this order.
    int32_t KeyLeft, KeyRight, KeyUp, KeyDown, KeyJump, KeySide, KeyFire, KeySniper, KeyTurbo,
        KeySturbo, KeyLookUp, KeyLookDown, KeyZoomIn, KeyZoomOut;
    int32_t KeyNumber[10];  // the keys 1..9 and 0; no configuration key
    int32_t KeyItemNext, KeyItemPrev, KeyItemUse, KeySideL, KeySideR;
    int32_t MouseOn;
    float MouseYReversed;
    int32_t Skill, Brightness, ForcePCorrect;
    int32_t settings_changed;  // set by the option screens; not a key
    int32_t D3DOptions;
    int32_t S3DOn, S3DDoppler, S3DFallOff;  // keys only in the Direct3D programs
};

extern ConfigRecord config;
extern ConfigRecord ConfigDefaults;

// The Direct3D programs' live option word (default 0x20043; the device
// choice and creation change it) and the largest texture side in texels.
// read_config takes the word from the file with the live one as the key's
// default, and the side from its bits 30-31.
extern int32_t D3DOptions;
extern int32_t max_texture_side;
// Bits 30-31 of an option word as a side: 0 64, 1 128, 2 256, 3 512.
int32_t texture_side_of_options(int32_t options);

// Which file read_config read, so that write_config writes it back there.
enum ConfigSource { CONFIG_NONE, CONFIG_FROM_ENV, CONFIG_FROM_C, CONFIG_FROM_CWD };
extern ConfigSource config_source;

// The live record from the defaults, then from the file named by the
// environment variable zef_cfg, else "C:\ZEF.CFG", else "ZEF.CFG" in the
// current directory.
void read_config();
// One line of the file (up to its end, ';' or a line break) into `config`.
void parse_config_line(const char* line);
void write_config();
void reset_key_bindings();

// The key-binding word i (0..28) of a record.
inline int32_t* config_key_binding(ConfigRecord* r, int i) { return &r->KeyLeft + i; }

// strtol with the 32-bit long of the original: values beyond the 32-bit range
// clamp to its ends ("0xFFFFFFFF" reads as 0x7FFFFFFF).
int32_t strtol32(const char* s, char** end, int base);
