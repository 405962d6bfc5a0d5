// kalvir._kalvir, the native half of the Python module: kalvir-synth's
// physical frames made in memory by the command's own functions, from an
// argument list read by the command's own option table. kalvir/__init__.py
// turns keyword arguments into that list and the results into numpy and
// astropy objects.
#include "tools/CommandLine.h"
#include "tools/PhysicalCommand.h"
#include "tools/PhysicalOptions.h"

#include "platform/core/Exceptions.h"

#include <KalvirVersion.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <memory>
#include <string_view>

namespace py = pybind11;

namespace {

// Options that name files to write, make a sequence of files, choose the
// model or belong to the kalvir model only: a frame made in memory has no use
// for them. (--index K is frame K of the sequence the options describe.)
constexpr std::array<std::string_view, 9> kNotForFrames = {
    "--output", "--stars", "--cosmic-truth", "--camera-truth", "--count",
    "--help",   "--model", "--raw",          "--density",
};

bool ForFrames(const SynthOption& option) {
    for (std::string_view name : kNotForFrames)
        if (name == option.longName)
            return false;
    return true;
}

// (long name, whether it takes a value, help) for each option a frame takes.
std::vector<py::tuple> FrameOptions() {
    std::vector<py::tuple> options;
    for (const SynthOption* option : AllOptions())
        if (ForFrames(*option))
            options.push_back(
                py::make_tuple(option->longName, option->valueName != nullptr, option->help));
    return options;
}

// The arguments as kalvir-synth --model physical reads them, checked as it
// checks them before making a FITS file. Raises UsageError.
SynthOptions FrameSynthOptions(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--model", "physical"};
    all.insert(all.end(), args.begin(), args.end());
    SynthOptions options = ApplyArguments(all);
    options.format = PictureFormat::Fits;
    CheckPhysicalOptions(options);
    return options;
}

// The options' checks and the model's plan (its size, optics, stars and
// the frame's place in a sequence), which refuses what the options' checks
// cannot see alone: a side above the limit, a profile too narrow or too
// wide, too many stars.
void Check(const std::vector<std::string>& args) {
    const SynthOptions options = FrameSynthOptions(args);
    py::gil_scoped_release release;
    CheckPhysicalFrame(options);
}

py::object CardValue(const FitsCard& card) {
    return std::visit([](const auto& value) -> py::object { return py::cast(value); }, card.value);
}

std::vector<py::tuple> CardTuples(const std::vector<FitsCard>& cards) {
    std::vector<py::tuple> tuples;
    for (const FitsCard& card : cards)
        tuples.push_back(py::make_tuple(card.keyword, CardValue(card), card.comment));
    return tuples;
}

// A numpy array over the frame's own buffer: the capsule owns the vector and
// frees it when the last array viewing it goes.
template <FramePixel Pixel> py::array ArrayOwning(std::vector<Pixel>&& pixels, ImageSize size) {
    auto owned = std::make_unique<std::vector<Pixel>>(std::move(pixels));
    const Pixel* data = owned->data();
    py::capsule owner(owned.get(),
                      [](void* vector) { delete static_cast<std::vector<Pixel>*>(vector); });
    owned.release();
    return py::array_t<Pixel>({size.height, size.width}, data, owner);
}

py::tuple Frame(const std::vector<std::string>& args) {
    const SynthOptions options = FrameSynthOptions(args);
    PhysicalFrameInMemory made;
    {
        // The frame takes the threads of --threads; Python runs on meanwhile.
        py::gil_scoped_release release;
        made = MakePhysicalFrame(options);
    }
    py::array pixels = options.physical.noiseless
                           ? ArrayOwning(std::move(made.electrons), made.size)
                           : ArrayOwning(std::move(made.counts), made.size);
    return py::make_tuple(pixels, CardTuples(made.cards), made.stars);
}

// Writes the picture file (FITS, or a BMP or JPEG preview, by the name's
// extension) and, when `stars` is not empty, the star list, exactly as
// kalvir-synth does for the same arguments and -o output --stars stars.
void Write(const std::vector<std::string>& args, const std::string& output,
           const std::string& stars) {
    std::vector<std::string> all = {"--model", "physical"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--output", output});
    if (!stars.empty())
        all.insert(all.end(), {"--stars", stars});
    const SynthOptions options = ParseArguments(all);
    py::gil_scoped_release release;
    RunPhysicalModel(options);
}

void TranslateExceptions(std::exception_ptr raised) {
    try {
        if (raised)
            std::rethrow_exception(raised);
    } catch (const UsageError& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const EOutOfMemory& e) {
        PyErr_SetString(PyExc_MemoryError, e.what());
    } catch (const EFOpenError& e) {
        PyErr_SetString(PyExc_OSError, e.what());
    } catch (const EFCreateError& e) {
        PyErr_SetString(PyExc_OSError, e.what());
    } catch (const Exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
}

} // namespace

PYBIND11_MODULE(_kalvir, module) {
    module.doc() = "kalvir-synth's physical frames in memory (see the kalvir package)";
    module.attr("version") = KALVIR_VERSION;
    py::register_exception_translator(&TranslateExceptions);
    module.def("options", &FrameOptions,
               "(long name, takes a value, help) for each option a frame takes");
    module.def("check", &Check, "raises what frame raises, without exposing the frame");
    module.def("frame", &Frame, "(pixels, header cards, star list CSV) of one frame");
    module.def("write", &Write, "writes a frame's files as kalvir-synth does");
}
