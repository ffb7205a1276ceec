#ifndef QUARVO_RESOURCE_H
#define QUARVO_RESOURCE_H

// The whole public interface of the resource library.

#include <Quarvo/System/System.h>

#include <Quarvo/Math/Math.h>

#include <Quarvo/Resource/core/FileID.h>
#include <Quarvo/Resource/core/Resource.h>
#include <Quarvo/Resource/core/ResourceManager.h>
#include <Quarvo/Resource/core/ResourceNotFoundException.h>

#include <Quarvo/Resource/cache/CacheStrategy.h>
#include <Quarvo/Resource/cache/DummyStrategy.h>
#include <Quarvo/Resource/cache/LeastRecentlyUsedStrategy.h>

#include <Quarvo/Resource/filesystem/ArchiveFileSystem.h>
#include <Quarvo/Resource/filesystem/ArchiveSourceFile.h>
#include <Quarvo/Resource/filesystem/FileSystem.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/filesystem/Zlib/ZlibArchiveSourceFile.h>
#include <Quarvo/Resource/filesystem/Zlib/ZlibStream.h>
#include <Quarvo/Resource/filesystem/Zlib/ZlibStreamBuffer.h>

#include <Quarvo/Resource/resources/LoaderBase.h>
#include <Quarvo/Resource/resources/LoaderRegistry.h>

#endif
