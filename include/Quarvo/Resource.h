#ifndef QUARVO_RESOURCE_H
#define QUARVO_RESOURCE_H

// The whole public interface of the resource library.

#include <Quarvo/System/System.h>

#include <Quarvo/Math/Math.h>

#include <Quarvo/Resource/core/FileID.h>
#include <Quarvo/Resource/core/LoadLock.h>
#include <Quarvo/Resource/core/Resource.h>
#include <Quarvo/Resource/core/ResourceManager.h>
#include <Quarvo/Resource/core/ResourceNotFoundException.h>

#include <Quarvo/Resource/cache/CacheStrategy.h>
#include <Quarvo/Resource/cache/DummyStrategy.h>
#include <Quarvo/Resource/cache/LeastRecentlyUsedStrategy.h>

#include <Quarvo/Resource/filesystem/ArchiveFileSystem.h>
#include <Quarvo/Resource/filesystem/ArchiveSourceFile.h>
#include <Quarvo/Resource/filesystem/FileNames.h>
#include <Quarvo/Resource/filesystem/FileSystem.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>

#include <Quarvo/Resource/resources/LoaderBase.h>
#include <Quarvo/Resource/resources/LoaderRegistry.h>
#include <Quarvo/Resource/resources/ResourceKinds.h>
#include <Quarvo/Resource/resources/Terrain.h>
#include <Quarvo/Resource/resources/TerrainManager.h>
#include <Quarvo/Resource/resources/TypedResourceManager.h>

#include <Quarvo/Resource/resources/Animation.h>
#include <Quarvo/Resource/resources/GeneralAnimation.h>
#include <Quarvo/Resource/resources/GeneralAnimationLoaderManager.h>
#include <Quarvo/Resource/resources/SkeletalAnimation.h>
#include <Quarvo/Resource/resources/SkeletalAnimationLoaderManager.h>

#include <Quarvo/Resource/GeneralAnimationLoader/BinaryGeneralAnimationLoader.h>
#include <Quarvo/Resource/GeneralAnimationLoader/GeneralAnimationLoader.h>
#include <Quarvo/Resource/GeneralAnimationLoader/XMLGeneralAnimationLoader.h>

#include <Quarvo/Resource/SkeletalAnimationLoader/BinarySkeletalAnimationLoader.h>
#include <Quarvo/Resource/SkeletalAnimationLoader/SkeletalAnimationLoader.h>
#include <Quarvo/Resource/SkeletalAnimationLoader/XMLSkeletalAnimationLoader.h>

#include <Quarvo/Resource/resources/Scene.h>
#include <Quarvo/Resource/resources/SceneLoaderManager.h>
#include <Quarvo/Resource/resources/Skeleton.h>
#include <Quarvo/Resource/resources/SkeletonLoaderManager.h>
#include <Quarvo/Resource/resources/XML.h>

#include <Quarvo/Resource/SceneLoader/SceneLoader.h>
#include <Quarvo/Resource/SceneLoader/XMLSceneLoader.h>

#include <Quarvo/Resource/SkeletonLoader/SkeletonLoader.h>
#include <Quarvo/Resource/SkeletonLoader/XMLSkeletonLoader.h>

#endif
