#pragma once
// The wave interface: the records, constants, result codes and functions with
// which applications record and play sound.
//
// The functions keep the platform's names, arguments, flags and result codes.
// They check what the platform checks (a null or closed handle, a header that
// is not prepared or is still queued, a close while buffers are queued) and hand
// everything else to the wave driver installed with SetWaveDriver
// (platform/mm/WaveDriver.h). Without a driver every open and query returns
// MMSYSERR_NODRIVER.
//
// Threads: the functions are called on the owner thread, the one that runs the
// message loop. A device returns each buffer by posting MM_WIM_DATA or
// MM_WOM_DONE (wParam: the device handle, lParam: the WAVEHDR address) to the
// window given with CALLBACK_WINDOW; it may do so from a thread of its own.
// waveInStop, waveInReset and waveOutReset post the notifications of every buffer
// they return before they return.

#include "sonolog/platform/app/WinTypes.h"

#include <cstddef>
#include <cstdint>

namespace sonolog::mm {

using sonolog::app::BOOL;
using sonolog::app::DWORD;
using sonolog::app::DWORD_PTR;
using sonolog::app::UINT;
using sonolog::app::WORD;

using MMRESULT = UINT;

enum class HWAVEIN : std::uintptr_t {};
enum class HWAVEOUT : std::uintptr_t {};

// Device identifiers: 0 to waveInGetNumDevs() - 1 (or waveOutGetNumDevs()),
// numbered as the last of those calls listed them; the mapper opens the
// driver's default device of the direction.
inline constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);

// waveInOpen / waveOutOpen flags.
inline constexpr DWORD CALLBACK_NULL = 0x00000000;
inline constexpr DWORD WAVE_FORMAT_QUERY = 0x00000001;
inline constexpr DWORD CALLBACK_WINDOW = 0x00010000;

inline constexpr WORD WAVE_FORMAT_PCM = 1;

// WAVEHDR.dwFlags
inline constexpr DWORD WHDR_DONE = 0x00000001;
inline constexpr DWORD WHDR_PREPARED = 0x00000002;
inline constexpr DWORD WHDR_BEGINLOOP = 0x00000004;
inline constexpr DWORD WHDR_ENDLOOP = 0x00000008;
inline constexpr DWORD WHDR_INQUEUE = 0x00000010;

// Notifications posted to the callback window.
inline constexpr UINT MM_WOM_OPEN = 0x3BB;
inline constexpr UINT MM_WOM_CLOSE = 0x3BC;
inline constexpr UINT MM_WOM_DONE = 0x3BD;
inline constexpr UINT MM_WIM_OPEN = 0x3BE;
inline constexpr UINT MM_WIM_CLOSE = 0x3BF;
inline constexpr UINT MM_WIM_DATA = 0x3C0;

// Result codes.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MMSYSERR_HANDLEBUSY = 12;
inline constexpr MMRESULT MMSYSERR_LASTERROR = 21;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;
inline constexpr MMRESULT WAVERR_SYNC = 35;
// Our own extension: the device is gone with the sound server behind it (the
// server was stopped, restarted or lost). The device has returned every buffer
// it held, with the bytes they carry; from then on it refuses new buffers and a
// start with this code, while stop, reset and close still succeed, so that the
// usual close sequence releases it. The next open connects again.
inline constexpr MMRESULT WAVERR_DEVICELOST = 36;

// The longest device name in a capabilities record, terminating zero included.
inline constexpr UINT MAXPNAMELEN = 32;

// The standard formats a device takes (dwFormats): 11.025, 22.05 and 44.1 kHz,
// mono or stereo, 8 or 16 bits.
inline constexpr DWORD WAVE_FORMAT_1M08 = 0x00000001;
inline constexpr DWORD WAVE_FORMAT_1S08 = 0x00000002;
inline constexpr DWORD WAVE_FORMAT_1M16 = 0x00000004;
inline constexpr DWORD WAVE_FORMAT_1S16 = 0x00000008;
inline constexpr DWORD WAVE_FORMAT_2M08 = 0x00000010;
inline constexpr DWORD WAVE_FORMAT_2S08 = 0x00000020;
inline constexpr DWORD WAVE_FORMAT_2M16 = 0x00000040;
inline constexpr DWORD WAVE_FORMAT_2S16 = 0x00000080;
inline constexpr DWORD WAVE_FORMAT_4M08 = 0x00000100;
inline constexpr DWORD WAVE_FORMAT_4S08 = 0x00000200;
inline constexpr DWORD WAVE_FORMAT_4M16 = 0x00000400;
inline constexpr DWORD WAVE_FORMAT_4S16 = 0x00000800;

// dwSupport: the playing position counts single samples.
inline constexpr DWORD WAVECAPS_SAMPLEACCURATE = 0x0020;

// The longest error text, terminating zero included.
inline constexpr UINT MAXERRORLENGTH = 256;

#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

// What a device is: its name (cut to MAXPNAMELEN - 1 characters), the
// standard formats it takes and its channels.
struct WAVEINCAPSA {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;
  char szPname[MAXPNAMELEN];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
};
struct WAVEOUTCAPSA {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;
  char szPname[MAXPNAMELEN];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
  DWORD dwSupport;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is the packed 18-byte record");
static_assert(sizeof(WAVEINCAPSA) == 48 && sizeof(WAVEOUTCAPSA) == 52, "the capabilities records are packed");

// A buffer and its state. The application owns the header and its data block;
// between waveInAddBuffer / waveOutWrite and the notification that returns it
// (WHDR_INQUEUE set) the device owns both and the application must not touch them.
struct WAVEHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};

// The format record is read as 18 bytes; a caller holding a shorter record
// passes a zero-completed copy. With WAVE_FORMAT_QUERY, WaveIn may be null and no
// device is opened. With CALLBACK_WINDOW, Callback is the HWND (as DWORD_PTR).
MMRESULT waveInOpen(HWAVEIN* WaveIn, UINT DeviceID, const WAVEFORMATEX* Format, DWORD_PTR Callback, DWORD_PTR Instance,
                    DWORD Flags);
MMRESULT waveInClose(HWAVEIN WaveIn);
MMRESULT waveInPrepareHeader(HWAVEIN WaveIn, WAVEHDR* Header, UINT Size);
MMRESULT waveInUnprepareHeader(HWAVEIN WaveIn, WAVEHDR* Header, UINT Size);
MMRESULT waveInAddBuffer(HWAVEIN WaveIn, WAVEHDR* Header, UINT Size);
MMRESULT waveInStart(HWAVEIN WaveIn);
MMRESULT waveInStop(HWAVEIN WaveIn);
MMRESULT waveInReset(HWAVEIN WaveIn);
MMRESULT waveInGetErrorTextA(MMRESULT Error, char* Text, UINT Capacity);

// Our own extension, beside the platform's functions, which have no way to
// report an overrun: stores in *LostBytes the number of captured bytes that the
// input device had to drop since its open because no buffer was queued.
// MMSYSERR_INVALHANDLE for a handle that is not an open input device,
// MMSYSERR_INVALPARAM for a null LostBytes. Owner thread, like the others.
MMRESULT waveInGetLostBytes(HWAVEIN WaveIn, std::uint64_t* LostBytes);

// The number of devices of the direction; takes their numbering anew, so
// that DeviceID i names the i-th of this listing until the next one. 0 without
// a driver. The full names and more are in WaveDevices.h.
UINT waveInGetNumDevs();
UINT waveOutGetNumDevs();
// What device DeviceID (or WAVE_MAPPER: the default device) is. At most Size
// bytes of the record are written. MMSYSERR_BADDEVICEID for an ID that the
// numbering does not hold, MMSYSERR_INVALPARAM for a null Caps,
// MMSYSERR_NODRIVER without a driver.
MMRESULT waveInGetDevCapsA(UINT DeviceID, WAVEINCAPSA* Caps, UINT Size);
MMRESULT waveOutGetDevCapsA(UINT DeviceID, WAVEOUTCAPSA* Caps, UINT Size);

MMRESULT waveOutOpen(HWAVEOUT* WaveOut, UINT DeviceID, const WAVEFORMATEX* Format, DWORD_PTR Callback,
                     DWORD_PTR Instance, DWORD Flags);
MMRESULT waveOutClose(HWAVEOUT WaveOut);
MMRESULT waveOutPrepareHeader(HWAVEOUT WaveOut, WAVEHDR* Header, UINT Size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT WaveOut, WAVEHDR* Header, UINT Size);
MMRESULT waveOutWrite(HWAVEOUT WaveOut, WAVEHDR* Header, UINT Size);
MMRESULT waveOutPause(HWAVEOUT WaveOut);
MMRESULT waveOutRestart(HWAVEOUT WaveOut);
MMRESULT waveOutReset(HWAVEOUT WaveOut);
MMRESULT waveOutGetErrorTextA(MMRESULT Error, char* Text, UINT Capacity);

// waveOutGetPosition's time formats.
inline constexpr UINT TIME_MS = 0x0001;
inline constexpr UINT TIME_SAMPLES = 0x0002;
inline constexpr UINT TIME_BYTES = 0x0004;
inline constexpr UINT TIME_SMPTE = 0x0008;
inline constexpr UINT TIME_MIDI = 0x0010;
inline constexpr UINT TIME_TICKS = 0x0020;

// A time in the format that wType names; the union is as large as the
// platform's, so that records written for it fit.
struct MMTIME {
  UINT wType;
  union {
    DWORD ms;
    DWORD sample;
    DWORD cb;
    DWORD ticks;
    struct {
      std::uint8_t hour, min, sec, frame, fps, dummy;
      std::uint8_t pad[2];
    } smpte;
    struct {
      DWORD songptrpos;
    } midi;
  } u;
};
static_assert(sizeof(MMTIME) == 12, "MMTIME is the 12-byte record");

// How far an output device has played since its open or its last
// waveOutReset: pauses hold it, the sound it has not yet played does not
// count. Time->wType asks for TIME_BYTES, TIME_SAMPLES (frames) or TIME_MS;
// any other format is answered in bytes, with wType set to TIME_BYTES, as the
// platform does for a format a device does not support. The count wraps at
// 2^32 like the platform's. MMSYSERR_INVALHANDLE for a handle that is not an
// open output device, MMSYSERR_INVALPARAM for a null Time or a Size smaller
// than MMTIME. Only reads, so neither counted nor open to fault injection.
MMRESULT waveOutGetPosition(HWAVEOUT WaveOut, MMTIME* Time, UINT Size);

// The module whose resources PlaySoundA would search. Sounds are never looked up
// in resources here, so it is only ever passed as null.
using HMODULE = void*;

// PlaySoundA flags.
inline constexpr DWORD SND_SYNC = 0x0000;
inline constexpr DWORD SND_ASYNC = 0x0001;
inline constexpr DWORD SND_NODEFAULT = 0x0002;
inline constexpr DWORD SND_MEMORY = 0x0004;
inline constexpr DWORD SND_LOOP = 0x0008;
inline constexpr DWORD SND_NOSTOP = 0x0010;

// Plays a RIFF WAVE image held in memory, synchronously, through the output of
// the installed wave driver. It is the only kind of sound it plays: Sound
// must point at the image and Flags must be SND_MEMORY, alone or with
// SND_SYNC or SND_NODEFAULT; Module is ignored. Any other flag (SND_ASYNC,
// SND_LOOP, SND_NOSTOP, or a file name given without SND_MEMORY) returns FALSE
// and plays nothing.
//
// The image's length is its RIFF chunk size plus 8, and nothing past that
// length is ever read. Inside it the chunks are walked in order (a pad byte
// follows each odd-sized one); the first "fmt " chunk must hold at least the
// 16 bytes of a PCM format record, and the first "data" chunk holds the sound,
// cut at the end of the image if its size runs past it. Other chunks are skipped.
//
// Returns TRUE once every byte of the data has been played and the device is
// closed again, or at once when the data is empty (no device is opened then).
// Returns FALSE, having played nothing, for a damaged image, a format other
// than PCM, a format the output refuses, no installed driver, or an output that
// cannot be opened (in use, also by another PlaySoundA still playing). A device
// that refuses a buffer ends the sound there, and the call returns FALSE; so
// does a device that keeps a buffer 5 s longer than its playing time (a sound
// server that keeps its connection but never answers): the call resets it and
// gives up instead of waiting for ever.
//
// A null Sound, whatever the flags, stops the sound that PlaySoundA is
// playing on another thread and returns TRUE once that call has closed its
// device, so that the output is free again; the stopped call returns TRUE too.
// With nothing playing it just returns TRUE.
//
// Threads: any thread may call it; it blocks until the sound is over, and it
// neither posts notifications nor runs the message loop. The caller's image
// must stay unchanged until the call returns. The driver must not be changed
// with SetWaveDriver while a sound plays.
BOOL PlaySoundA(const char* Sound, HMODULE Module, DWORD Flags);

} // namespace sonolog::mm
