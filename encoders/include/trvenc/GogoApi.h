#pragma once
// The MPGE_ calling interface of the GOGO encoder module, in a 64-bit
// (LP64) form: values that carry a pointer are 8 bytes wide.
#include <cstddef>
#include <cstdint>

extern "C" {

typedef std::uint32_t MERET;  // 0 = no error

enum : std::uint32_t {
    ME_NOERR = 0,
    ME_EMPTYSTREAM = 1,  // end of input
    ME_INFILE_NOFOUND = 13,
};

enum : std::uint32_t {
    MC_INPUTFILE = 1,
    MC_OUTPUTFILE = 2,
    MC_ENCODEMODE = 3,
    MC_BITRATE = 4,
    MC_USEPSY = 8,
    MC_GETFRAMES = 15,       // getConfigure: frames of the input
    MC_SAMPLE_PER_FRAME = 16 // getConfigure: samples per frame
};

enum : std::uintptr_t {
    MC_INPDEV_FILE = 0,
    MC_INPDEV_USERFUNC = 2,
    MC_OUTDEV_FILE = 0,
    MC_MODE_STEREO = 1,
};

/// Pulls input: fill `buffer` with `length` bytes; 1 when fewer were left.
typedef MERET (*MPGE_USERFUNC)(void* buffer, unsigned long length);

#pragma pack(push, 1)
/// The callback record passed with MPGE_setConfigure(MC_INPUTFILE, MC_INPDEV_USERFUNC, &record).
struct MCP_INPDEV_USERFUNC {
    MPGE_USERFUNC pUserFunc;
    std::uint32_t nSize;  // 0xFFFFFFFF: unknown
    std::uint32_t nBit;
    std::uint32_t nFreq;
    std::uint32_t nChn;
};
#pragma pack(pop)

typedef MERET (*MPGE_INITIALIZEWORK)();
typedef MERET (*MPGE_SETCONFIGURE)(std::uint32_t mode, std::uintptr_t value1, std::uintptr_t value2);
typedef MERET (*MPGE_GETCONFIGURE)(std::uint32_t mode, void* value);
typedef MERET (*MPGE_DETECTCONFIGURE)();
typedef MERET (*MPGE_PROCESSFRAME)();
typedef MERET (*MPGE_CLOSECODER)();
typedef MERET (*MPGE_ENDCODER)();
typedef MERET (*MPGE_GETVERSION)(unsigned long* version, char* text);
}

static_assert(sizeof(MCP_INPDEV_USERFUNC) == 24);
