// cfitsio, loaded by its shared object's name when a FITS file is first read
// or written rather than at the program's start: with the libraries it needs
// (a network stack among them) it would add some ten milliseconds to every
// start, most of which never touch a FITS file.
#pragma once

#include <fitsio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The functions of cfitsio that the FITS reader and writers call.
struct CfitsioLibrary {
    decltype(&ffimem) createMemfile;
    decltype(&ffomem) openMemfile;
    decltype(&ffflus) flushFile;
    decltype(&ffclos) closeFile;
    decltype(&ffgerr) getErrstatus;
    decltype(&ffcmsg) clearErrmsg;
    decltype(&ffpkys) writeKeyStr;
    decltype(&ffpkyl) writeKeyLog;
    decltype(&ffpkyj) writeKeyLng;
    decltype(&ffpkyd) writeKeyDbl;
    decltype(&ffprec) writeRecord;
    decltype(&ffphis) writeHistory;
    decltype(&ffdrec) deleteRecord;
    decltype(&ffghadll) getHduaddrll;
    decltype(&ffcrim) createImg;
    decltype(&ffppr) writeImg;
    decltype(&ffthdu) totalHdus;
    decltype(&ffmahd) moveAbsHdu;
    decltype(&ffghdt) getHduType;
    decltype(&ffgiet) getImgEquivType;
    decltype(&ffgidt) getImgType;
    decltype(&ffgidm) getImgDim;
    decltype(&ffgiszll) getImgSizell;
    decltype(&ffghsp) getHdrSpace;
    decltype(&ffgrec) readRecord;
    decltype(&ffpscl) setBscale;
    decltype(&ffgpv) readImg;
    decltype(&ffgkyd) readKeyDbl;
    decltype(&ffhdr2str) headerText;
    decltype(&ffmkyj) modifyKeyLng;
    decltype(&fffree) freeMemory;
};

// The library, loaded on first use. A failure to load it raises Exception
// "FITS: cannot load <name>: <reason>", again on every use.
[[nodiscard]] const CfitsioLibrary& Cfitsio();

// Raises the exception for a cfitsio status other than 0: EOutOfMemory for
// its memory failure, else Exception "FITS: <cfitsio's text>".
void CheckFitsStatus(int status);

// FITS files come in blocks of this many bytes.
inline constexpr std::size_t kFitsBlock = 2880;

// A FITS file made in a memory buffer of cfitsio's, expected to take about
// `expectedBytes`; the buffer is freed and the file closed on every way out.
class MemoryFits {
public:
    explicit MemoryFits(std::size_t expectedBytes);
    MemoryFits(const MemoryFits&) = delete;
    MemoryFits& operator=(const MemoryFits&) = delete;
    ~MemoryFits();

    [[nodiscard]] fitsfile* File() const { return file_; }

    // Closes the file and returns its bytes: up to the end of its one data unit.
    [[nodiscard]] std::vector<std::uint8_t> Finish();

private:
    fitsfile* file_ = nullptr;
    void* buffer_ = nullptr;
    std::size_t size_;
};
