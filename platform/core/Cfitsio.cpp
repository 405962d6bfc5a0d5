#include "Cfitsio.h"

#include "Exceptions.h"

#include <dlfcn.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {

template <typename Function> void Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr)
        throw Exception(std::string("FITS: ") + KALVIR_CFITSIO_SONAME + " lacks " + name);
}

CfitsioLibrary LoadCfitsio() {
    void* library = dlopen(KALVIR_CFITSIO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw Exception(std::string("FITS: cannot load ") + KALVIR_CFITSIO_SONAME + ": " +
                        dlerror());
    CfitsioLibrary c{};
    Resolve(library, "ffimem", c.createMemfile);
    Resolve(library, "ffomem", c.openMemfile);
    Resolve(library, "ffflus", c.flushFile);
    Resolve(library, "ffclos", c.closeFile);
    Resolve(library, "ffgerr", c.getErrstatus);
    Resolve(library, "ffcmsg", c.clearErrmsg);
    Resolve(library, "ffpkys", c.writeKeyStr);
    Resolve(library, "ffpkyl", c.writeKeyLog);
    Resolve(library, "ffpkyj", c.writeKeyLng);
    Resolve(library, "ffpkyd", c.writeKeyDbl);
    Resolve(library, "ffprec", c.writeRecord);
    Resolve(library, "ffphis", c.writeHistory);
    Resolve(library, "ffdrec", c.deleteRecord);
    Resolve(library, "ffghadll", c.getHduaddrll);
    Resolve(library, "ffcrim", c.createImg);
    Resolve(library, "ffppr", c.writeImg);
    Resolve(library, "ffthdu", c.totalHdus);
    Resolve(library, "ffmahd", c.moveAbsHdu);
    Resolve(library, "ffghdt", c.getHduType);
    Resolve(library, "ffgiet", c.getImgEquivType);
    Resolve(library, "ffgidt", c.getImgType);
    Resolve(library, "ffgidm", c.getImgDim);
    Resolve(library, "ffgiszll", c.getImgSizell);
    Resolve(library, "ffghsp", c.getHdrSpace);
    Resolve(library, "ffgrec", c.readRecord);
    Resolve(library, "ffpscl", c.setBscale);
    Resolve(library, "ffgpv", c.readImg);
    Resolve(library, "ffgkyd", c.readKeyDbl);
    Resolve(library, "ffhdr2str", c.headerText);
    Resolve(library, "ffmkyj", c.modifyKeyLng);
    Resolve(library, "fffree", c.freeMemory);
    return c; // the library stays loaded for the rest of the process
}

constexpr std::size_t kGrowth = kFitsBlock * 1024; // memory added when the estimate falls short

void* Reallocate(void* memory, std::size_t bytes) {
    return std::realloc(memory, bytes);
}

} // namespace

const CfitsioLibrary& Cfitsio() {
    static const CfitsioLibrary library = LoadCfitsio();
    return library;
}

void CheckFitsStatus(int status) {
    if (status == 0)
        return;
    if (status == MEMORY_ALLOCATION)
        throw EOutOfMemory();
    char text[FLEN_STATUS] = {};
    Cfitsio().getErrstatus(status, text);
    Cfitsio().clearErrmsg();
    throw Exception(std::string("FITS: ") + text);
}

MemoryFits::MemoryFits(std::size_t expectedBytes) : size_(expectedBytes) {
    // Zeroed: the library leaves the fill after some units' data unwritten
    // in memory, and a FITS file's data fill is zeros.
    buffer_ = std::calloc(size_, 1);
    if (buffer_ == nullptr)
        throw EOutOfMemory();
    int status = 0;
    Cfitsio().createMemfile(&file_, &buffer_, &size_, kGrowth, &Reallocate, &status);
    CheckFitsStatus(status);
}

MemoryFits::~MemoryFits() {
    if (file_ != nullptr) {
        int status = 0;
        Cfitsio().closeFile(file_, &status);
    }
    std::free(buffer_);
}

std::vector<std::uint8_t> MemoryFits::Finish() {
    int status = 0;
    LONGLONG headerStart = 0, dataStart = 0, dataEnd = 0;
    Cfitsio().flushFile(file_, &status);
    Cfitsio().getHduaddrll(file_, &headerStart, &dataStart, &dataEnd, &status);
    Cfitsio().closeFile(file_, &status);
    file_ = nullptr;
    CheckFitsStatus(status);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer_);
    try {
        return std::vector<std::uint8_t>(bytes, bytes + dataEnd);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}
