#pragma once
// Shared definitions of the host API: export macros and the callback types used at registration.

#if defined(_WIN32)
#if defined(FND_BUILDING)
#define FND_EXPORT __declspec(dllexport)
#else
#define FND_EXPORT __declspec(dllimport)
#endif
#if defined(OPENMAYA_BUILDING)
#define OPENMAYA_EXPORT __declspec(dllexport)
#else
#define OPENMAYA_EXPORT __declspec(dllimport)
#endif
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define FND_EXPORT __attribute__((visibility("default")))
#define OPENMAYA_EXPORT __attribute__((visibility("default")))
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#ifndef NULL
#define NULL 0
#endif

class MStatus;
typedef void* (*MCreatorFunction)();
typedef MStatus (*MInitializeFunction)();

// Forward declarations of the host's internal objects that the API classes refer to.
namespace fhost {
class Object;
class Node;
class DataBlock;
} // namespace fhost
