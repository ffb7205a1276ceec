#ifndef QUARVO_EXPORT_H
#define QUARVO_EXPORT_H

// Symbols of the shared library are hidden unless marked with QUARVO_API.
#if defined(_WIN32)
#if defined(QUARVO_BUILDING_LIBRARY)
#define QUARVO_API __declspec(dllexport)
#else
#define QUARVO_API __declspec(dllimport)
#endif
#else
#define QUARVO_API __attribute__((visibility("default")))
#endif

#endif
