// Stand-in for the execute-buffer 3D device the Direct3D programs draw
// through, obtained from the display object: device enumeration, the device
// made from a 16-bit 3D-device surface, texture formats, viewports,
// materials, textures loaded from texture surfaces, execute buffers of
// pre-transformed, pre-lit vertices and instructions, render states and
// scenes. Execute draws at once into the device's surface with raster16.
//
// The records the game fills or reads are packed, with their sizes fixed.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/ddraw.h"
#include "platform/ref32.h"

struct D3dObject;
struct D3dDevice;
struct D3dViewport;
struct D3dMaterial;
struct D3dTexture;
struct D3dExecuteBuffer;

#pragma pack(push, 1)

// A transformed and lit vertex.
struct D3dTlVertex {
    float sx, sy, sz;
    float rhw;
    uint32_t colour;        // 0xAARRGGBB
    uint32_t specular;
    float tu, tv;
};
static_assert(sizeof(D3dTlVertex) == 32);

// Instructions: a header, then `count` records of `size` bytes.
struct D3dInstruction {
    uint8_t opcode;
    uint8_t size;
    uint16_t count;
};
static_assert(sizeof(D3dInstruction) == 4);

constexpr uint8_t D3D_OP_LINE = 2, D3D_OP_TRIANGLE = 3, D3D_OP_STATE_LIGHT = 7, D3D_OP_STATE_RENDER = 8,
                  D3D_OP_PROCESS_VERTICES = 9, D3D_OP_EXIT = 11;

constexpr uint32_t D3D_PROCESS_COPY = 2;   // vertices already transformed and lit
struct D3dProcessVertices {
    uint32_t flags;
    uint16_t start;         // first vertex of the buffer's vertex area
    uint16_t dest;          // where it goes among the vertices triangles index
    uint32_t count;
    uint32_t reserved;
};
static_assert(sizeof(D3dProcessVertices) == 16);

struct D3dState {
    uint32_t type;
    uint32_t value;
};
static_assert(sizeof(D3dState) == 8);

// Fan flag of a triangle that continues the previous one's fan.
constexpr uint16_t D3D_TRIANGLE_FAN = 0x1F;
struct D3dTriangle {
    uint16_t v1, v2, v3;
    uint16_t flags;
};
static_assert(sizeof(D3dTriangle) == 8);

struct D3dLine {
    uint16_t v1, v2;
};
static_assert(sizeof(D3dLine) == 4);

// Where a batch lies in its execute buffer.
struct D3dExecuteData {
    uint32_t size;                  // sizeof(D3dExecuteData)
    uint32_t vertex_offset;         // bytes
    uint32_t vertex_count;
    uint32_t instruction_offset;    // bytes
    uint32_t instruction_length;    // bytes
    uint32_t reserved_offset;
    uint32_t status[6];
};
static_assert(sizeof(D3dExecuteData) == 48);

constexpr uint32_t D3D_BUFFER_CAPS = 0x1, D3D_BUFFER_SIZE = 0x2, D3D_BUFFER_DATA = 0x4;
constexpr uint32_t D3D_BUFFER_SYSTEM_MEMORY = 0x800;
struct D3dExecuteBufferDesc {
    uint32_t size;                  // sizeof(D3dExecuteBufferDesc)
    uint32_t flags;                 // D3D_BUFFER_*: the fields given
    uint32_t caps;
    uint32_t buffer_size;
    ref32<uint8_t> data;            // filled by the lock
};
static_assert(sizeof(D3dExecuteBufferDesc) == 20);

// What a device draws, for lines and for triangles.
struct D3dPrimitiveCaps {
    uint32_t size;
    uint32_t misc;
    uint32_t raster;               // D3D_RASTER_*
    uint32_t z_compare;
    uint32_t source_blend;
    uint32_t dest_blend;
    uint32_t alpha_compare;
    uint32_t shade;                // D3D_SHADE_*
    uint32_t texture;              // D3D_TEXCAPS_*
    uint32_t texture_filter;       // D3D_FILTER_*
    uint32_t texture_blend;        // D3D_TEXBLEND_*
    uint32_t texture_address;
    uint32_t stipple_width, stipple_height;
};
static_assert(sizeof(D3dPrimitiveCaps) == 56);

// A device description: D3D_DEVICE_DESC_SHORT bytes for the older
// interface, sizeof(D3dDeviceDesc) for the newer; every field but the size
// limits at the end lies in the short form.
struct D3dDeviceDesc {
    uint32_t size;
    uint32_t flags;                // D3D_DESC_*: the fields given; 0 when the device is not of this kind
    uint32_t colour_model;         // D3D_COLOUR_*
    uint32_t device_caps;
    uint32_t render_depths;        // D3D_DEPTH_*
    uint32_t z_depths;
    uint32_t max_buffer_size;      // with D3D_DESC_MAX_BUFFER_SIZE
    uint32_t max_vertex_count;     // with D3D_DESC_MAX_VERTEX_COUNT
    D3dPrimitiveCaps lines;
    D3dPrimitiveCaps triangles;
    uint8_t reserved[28];
    uint32_t min_texture_width, min_texture_height, max_texture_width, max_texture_height;
    uint32_t min_stipple_width, min_stipple_height, max_stipple_width, max_stipple_height;
};
constexpr uint32_t D3D_DEVICE_DESC_SHORT = 172;
static_assert(sizeof(D3dDeviceDesc) == 204);
static_assert(offsetof(D3dDeviceDesc, min_texture_width) == D3D_DEVICE_DESC_SHORT);

struct D3dViewportData {
    uint32_t size;                 // sizeof(D3dViewportData)
    uint32_t x, y, width, height;
    float scale_x, scale_y;
    float max_x, max_y;
    float min_z, max_z;
};
static_assert(sizeof(D3dViewportData) == 44);

struct D3dColourValue {
    float r, g, b, a;
};
struct D3dMaterialData {
    uint32_t size;                 // sizeof(D3dMaterialData)
    D3dColourValue diffuse, ambient, specular, emissive;
    float power;
    uint32_t texture;
    uint32_t ramp_size;
};
static_assert(sizeof(D3dMaterialData) == 80);

#pragma pack(pop)

constexpr uint32_t D3D_DESC_COLOUR_MODEL = 0x1, D3D_DESC_DEVICE_CAPS = 0x2, D3D_DESC_LINE_CAPS = 0x4,
                   D3D_DESC_TRIANGLE_CAPS = 0x8, D3D_DESC_RENDER_DEPTHS = 0x10, D3D_DESC_Z_DEPTHS = 0x20,
                   D3D_DESC_MAX_BUFFER_SIZE = 0x40, D3D_DESC_MAX_VERTEX_COUNT = 0x80;
constexpr uint32_t D3D_COLOUR_MONO = 0x1, D3D_COLOUR_RGB = 0x2;
constexpr uint32_t D3D_DEPTH_8 = 0x1, D3D_DEPTH_16 = 0x2, D3D_DEPTH_24 = 0x4, D3D_DEPTH_32 = 0x8;
constexpr uint32_t D3D_RASTER_DITHER = 0x1, D3D_RASTER_SUBPIXEL = 0x2, D3D_RASTER_SUBPIXELX = 0x4;
constexpr uint32_t D3D_SHADE_COLOURFLATRGB = 0x1, D3D_SHADE_COLOURGOURAUDRGB = 0x2, D3D_SHADE_ALPHAFLATBLEND = 0x4,
                   D3D_SHADE_ALPHAFLATSTIPPLED = 0x8, D3D_SHADE_ALPHAGOURAUDBLEND = 0x10,
                   D3D_SHADE_ALPHAGOURAUDSTIPPLED = 0x20;
constexpr uint32_t D3D_TEXCAPS_PERSPECTIVE = 0x1, D3D_TEXCAPS_POW2 = 0x2, D3D_TEXCAPS_ALPHA = 0x4,
                   D3D_TEXCAPS_TRANSPARENCY = 0x8, D3D_TEXCAPS_SQUAREONLY = 0x10;
constexpr uint32_t D3D_FILTER_NEAREST = 0x1, D3D_FILTER_LINEAR = 0x2;
constexpr uint32_t D3D_TEXBLEND_DECAL = 0x1, D3D_TEXBLEND_MODULATE = 0x2, D3D_TEXBLEND_MODULATEALPHA = 0x4;

// Render state types and their values.
constexpr uint32_t D3D_STATE_TEXTURE_HANDLE = 1, D3D_STATE_ANTIALIAS = 2, D3D_STATE_TEXTURE_PERSPECTIVE = 4,
                   D3D_STATE_Z_ENABLE = 7, D3D_STATE_FILL_MODE = 8, D3D_STATE_SHADE_MODE = 9,
                   D3D_STATE_LINE_PATTERN = 10, D3D_STATE_Z_WRITE_ENABLE = 14, D3D_STATE_TEXTURE_MAG = 17,
                   D3D_STATE_TEXTURE_MIN = 18, D3D_STATE_SOURCE_BLEND = 19, D3D_STATE_DEST_BLEND = 20,
                   D3D_STATE_TEXTURE_MAP_BLEND = 21, D3D_STATE_CULL_MODE = 22, D3D_STATE_DITHER_ENABLE = 26,
                   D3D_STATE_BLEND_ENABLE = 27, D3D_STATE_SPECULAR_ENABLE = 29, D3D_STATE_SUBPIXEL = 31,
                   D3D_STATE_SUBPIXEL_X = 32, D3D_STATE_STIPPLED_ALPHA = 33, D3D_STATE_STIPPLE_ENABLE = 39;
constexpr uint32_t D3D_STATE_TYPES = 64;   // types at or above are accepted and ignored
constexpr uint32_t D3D_SHADE_FLAT = 1, D3D_SHADE_GOURAUD = 2;
constexpr uint32_t D3D_FILTER_MODE_NEAREST = 1, D3D_FILTER_MODE_LINEAR = 2;
constexpr uint32_t D3D_MAP_DECAL = 1, D3D_MAP_MODULATE = 2, D3D_MAP_MODULATE_ALPHA = 4;
constexpr uint32_t D3D_BLEND_SOURCE_ALPHA = 5, D3D_BLEND_INVERSE_SOURCE_ALPHA = 6;
constexpr uint32_t D3D_FILL_SOLID = 3, D3D_CULL_NONE = 1;
constexpr uint32_t D3D_LIGHT_MATERIAL = 1;

constexpr uint32_t D3D_EXECUTE_CLIPPED = 0x1, D3D_EXECUTE_UNCLIPPED = 0x2;
constexpr int D3D_ENUM_CANCEL = 0, D3D_ENUM_OK = 1;

// ---- the 3D interface of a display object ----
DdResult dd_query_d3d(DdObject* dd, D3dObject** out);
uint32_t d3d_release(D3dObject* d3d);
// For each device: its GUID, description and name, and its hardware and
// emulation descriptions filled to desc_size (D3D_DEVICE_DESC_SHORT or
// sizeof(D3dDeviceDesc)) bytes. The call-back returns D3D_ENUM_OK to go on.
using D3dEnumDevicesFn = int (*)(const DdGuid* guid, const char* description, const char* name,
                                 const D3dDeviceDesc* hardware, const D3dDeviceDesc* emulation, void* context);
DdResult d3d_enum_devices(D3dObject* d3d, uint32_t desc_size, D3dEnumDevicesFn fn, void* context);
DdResult d3d_create_viewport(D3dObject* d3d, D3dViewport** out);
DdResult d3d_create_material(D3dObject* d3d, D3dMaterial** out);

// ---- the device: the surface's 3D side by a device GUID ----
// The surface must be 16-bit with DDSCAPS_3DDEVICE; E_NOINTERFACE for a
// GUID no device has.
DdResult dd_surface_query_device(DdSurface* s, const DdGuid* device, D3dDevice** out);
uint32_t d3d_device_release(D3dDevice* dev);
// Each texture format as a surface description (DDSD_CAPS | DDSD_PIXELFORMAT).
using D3dEnumFormatsFn = int (*)(const DdSurfaceDesc* desc, void* context);
DdResult d3d_device_enum_texture_formats(D3dDevice* dev, D3dEnumFormatsFn fn, void* context);
DdResult d3d_device_add_viewport(D3dDevice* dev, D3dViewport* vp);
DdResult d3d_device_create_execute_buffer(D3dDevice* dev, const D3dExecuteBufferDesc* desc, D3dExecuteBuffer** out);
DdResult d3d_device_begin_scene(D3dDevice* dev);
DdResult d3d_device_end_scene(D3dDevice* dev);
// Runs the buffer's batch inside a scene (the viewport gives the scissor):
// D3DERR_EXECUTE_FAILED for a bad opcode, size, index or range, drawing
// nothing after it.
DdResult d3d_device_execute(D3dDevice* dev, D3dExecuteBuffer* eb, D3dViewport* vp, uint32_t flags);

// ---- viewports and materials ----
DdResult d3d_viewport_set(D3dViewport* vp, const D3dViewportData* data);
uint32_t d3d_viewport_release(D3dViewport* vp);
DdResult d3d_material_set(D3dMaterial* m, const D3dMaterialData* data);
DdResult d3d_material_get_handle(D3dMaterial* m, D3dDevice* dev, uint32_t* handle);
uint32_t d3d_material_release(D3dMaterial* m);

// ---- textures: a texture surface's 3D side ----
DdResult dd_surface_query_texture(DdSurface* s, D3dTexture** out);
// Copies the source's texels into the destination (same size and format)
// and makes them drawable: a palettised destination through its palette,
// its source colour key marking keyed texels.
DdResult d3d_texture_load(D3dTexture* dst, D3dTexture* src);
// Non-zero; a released texture's handle is never given again.
DdResult d3d_texture_get_handle(D3dTexture* t, D3dDevice* dev, uint32_t* handle);
uint32_t d3d_texture_release(D3dTexture* t);

// ---- execute buffers ----
// The lock gives the buffer's data (8-byte aligned) and size.
DdResult d3d_execute_buffer_lock(D3dExecuteBuffer* eb, D3dExecuteBufferDesc* desc);
DdResult d3d_execute_buffer_unlock(D3dExecuteBuffer* eb);
DdResult d3d_execute_buffer_set_data(D3dExecuteBuffer* eb, const D3dExecuteData* data);
uint32_t d3d_execute_buffer_release(D3dExecuteBuffer* eb);

// The device GUIDs of the default device list.
extern const DdGuid D3D_HARDWARE_DEVICE_GUID;
extern const DdGuid D3D_RGB_DEVICE_GUID;
