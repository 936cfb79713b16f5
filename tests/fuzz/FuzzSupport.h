#pragma once

#include <QCoreApplication>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Helpers the fuzz targets share: an application object for Qt's text and file
// classes, the input as text, and a check that stops the run with a message.
namespace fuzz {

inline void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
}

inline std::string_view AsText(const uint8_t* data, size_t size)
{
    return { reinterpret_cast<const char*>(data), size };
}

// A broken round trip is as much a finding as a crash: abort so that the fuzzer
// keeps the input.
inline void Check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace fuzz
