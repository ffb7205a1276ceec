#ifndef QUARVO_INTERCHANGE_EXPORT_H
#define QUARVO_INTERCHANGE_EXPORT_H

// Symbols of the interchange library are hidden unless marked with QUARVO_INTERCHANGE_API.
#if defined(_WIN32)
#if defined(QUARVO_BUILDING_INTERCHANGE)
#define QUARVO_INTERCHANGE_API __declspec(dllexport)
#else
#define QUARVO_INTERCHANGE_API __declspec(dllimport)
#endif
#else
#define QUARVO_INTERCHANGE_API __attribute__((visibility("default")))
#endif

#endif
