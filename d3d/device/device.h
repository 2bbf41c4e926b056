// The Direct3D device of game_d3d and game_d3d_basic: the device chosen from
// the enumeration, what its capabilities allow (the capability word, the
// transparency shading, the texture formats and the largest side), the
// viewport, the execute buffer and the white material, the scene bracket
// with its frame stamp, and the names of the result codes.
#pragma once
#include <cstddef>
#include <cstdint>
#include "d3d/hw/backend.h"
#include "platform/d3d.h"

constexpr int D3D_DEVICES_MAX = 8;
constexpr uint32_t D3D_DESC_BYTES_DX5 = sizeof(D3dDeviceDesc);     // 204
constexpr uint32_t D3D_DESC_BYTES_DX3 = D3D_DEVICE_DESC_SHORT;     // 172
constexpr uint32_t D3D_DEVICE_TEXT_BYTES = 128;

#pragma pack(push, 1)
// One accepted device. The two descriptions follow at 28 and 28 + the
// program's description size: game_d3d keeps 204-byte ones (436 bytes a
// record), game_d3d_basic the older 172-byte ones (372). Only the first is
// declared; the record's real size is d3d_device_record_size().
struct D3DDeviceRecord {
    ref32<DdGuid> guid_ref;          // null when the enumeration gave none, else &guid
    DdGuid guid;
    ref32<const char> description;   // the texts, kept beside the records
    ref32<const char> name;
    uint8_t descriptions[2 * D3D_DESC_BYTES_DX5];
};
#pragma pack(pop)
static_assert(sizeof(D3DDeviceRecord) == 436);
static_assert(offsetof(D3DDeviceRecord, descriptions) == 28);

// d3d_caps bits.
constexpr uint32_t D3DCAP_BILINEAR = 0x1, D3DCAP_GOURAUD_BLEND = 0x2, D3DCAP_ALPHA_MASKS = 0x4,
                   D3DCAP_STIPPLE = 0x10, D3DCAP_BLEND = 0x20, D3DCAP_SUBPIXEL = 0x40, D3DCAP_FADES = 0x20000;
// texture_formats bits.
constexpr uint32_t TEXFMT_PAL8 = 0x1, TEXFMT_565 = 0x2, TEXFMT_555 = 0x4, TEXFMT_1555 = 0x8, TEXFMT_4444 = 0x10,
                   TEXFMT_SQUARE = 0x10000, TEXFMT_POW2 = 0x20000, TEXFMT_ALPHA_MASKS = 0x40000;
constexpr int TEXTURE_FORMAT_KINDS = 5;   // PAL8, 565, 555, 1555, 4444 by bit index
// D3DOptions bits.
constexpr int32_t D3DOPT_BILINEAR = 0x1, D3DOPT_SMOOTH_STREAM = 0x2, D3DOPT_ALPHA_MASKS = 0x4,
                  D3DOPT_D3D_ERRORS_ONLY = 0x8, D3DOPT_STIPPLE = 0x10, D3DOPT_BLEND = 0x20,
                  D3DOPT_SPRITE_POLYGONS = 0x10000, D3DOPT_FADES = 0x20000;
constexpr uint32_t D3DOPT_SIDE_SHIFT = 30;

struct D3dBackEnd {
    D3dObject* d3d;
    D3dDevice* device;
    D3dViewport* viewport;
    D3dExecuteBuffer* exec_buffer;
    uint32_t exec_buffer_size;
    D3dMaterial* material;
    uint32_t material_handle;       // 0 when the material could not be made
    // The accepted devices (in the game address space) and the chosen one.
    uint8_t* device_records;
    char* device_texts;             // description and name of each record
    int32_t device_count;
    D3DDeviceRecord* chosen;
    int32_t software_device;        // 1 unless the chosen device is a hardware one
    bool colour_key_transparency;   // the chosen device keys textures by colour
    bool in_scene;
};
extern D3dBackEnd d3d_back_end;

extern uint32_t d3d_caps;
extern uint32_t blend_shade;        // 0 or 8: translucency forces Gouraud shading
extern uint32_t texture_formats;
// The pixel format of each recognised texture format, by TEXFMT bit index.
extern DdPixelFormat texture_pixel_formats[TEXTURE_FORMAT_KINDS];
// Advanced by init_d3d, begin_scene and resume_scene before each BeginScene.
extern uint32_t frame_stamp;

// The program's description size and record size.
uint32_t d3d_desc_size();
uint32_t d3d_device_record_size();
D3DDeviceRecord* d3d_device_record(int i);
// A copy of a record's hardware (0) or emulation (1) description, zero past
// the program's size.
D3dDeviceDesc d3d_device_desc(const D3DDeviceRecord* r, int which);
bool d3d_is_hardware_device(const D3DDeviceRecord* r);
// The description that counts for the device.
D3dDeviceDesc d3d_counting_desc(const D3DDeviceRecord* r);

int init_d3d();
void exit_d3d();
// The steps of init_d3d, for tests: enumeration and choice, creation.
int choose_d3d_device();
int create_d3d_device();
// Device choice step 4: exactly one transparency bit by what the device can do.
void fix_transparency_options();

void begin_scene();
void end_scene();
// The frame's render states again, in a scene of their own: after the option
// word changed under them. Nothing without a device.
void resend_frame_states();

// The symbolic name of a result code ("Error not in known error list" for
// any other).
const char* get_dx_error_name(int32_t code);
// Logs the message and then the code's name on a line of its own.
void log_dx_error(const char* message, int32_t code);
