#ifndef QUARVO_RESOURCE_GENERALANIMATIONLOADER_GENERALANIMATIONLOADER_H
#define QUARVO_RESOURCE_GENERALANIMATIONLOADER_GENERALANIMATIONLOADER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/resources/Animation.h>
#include <Quarvo/Resource/resources/LoaderBase.h>

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace GeneralAnimationLoader
{

/// Base of the loaders of general animations: it reads one file format into a key list and a
/// tag table. The frame rate is the loader's channel to the animation: a load leaves the file's
/// frame rate in it and a save reads it. Loader objects are shared by every general animation,
/// so loads and saves through one loader must not overlap.
class QUARVO_API TGeneralAnimationLoader : public TLoaderBase
{
public:
    using TKeyList = std::vector<TAnimationKey>;
    using TTagTable = TAnimation::TTagTable;

    /// What a load yields besides the keys and tags.
    struct TLoadResult
    {
        /// Frames per second of the keys; 0 when the file gives none.
        int frameRate = 0;
        /// The format and version of the file read.
        TAnimationFileFormat format;
    };

    /// Opens the file at `path` and reads it as LoadStream does. Throws std::runtime_error
    /// "Cannot open file <path>" when it cannot be opened.
    virtual TLoadResult LoadFile(const char* path, TKeyList& keys, TTagTable& tags);

    /// Reads an animation from `stream` into `keys` and `tags` (which the caller has emptied) and
    /// returns the frame rate and format read; the frame rate is left in the loader as well
    /// (GetFrameRate). Throws std::runtime_error for a file it cannot read.
    virtual TLoadResult LoadStream(std::istream& stream, TKeyList& keys, TTagTable& tags) = 0;

    /// Whether SaveStream writes this loader's format. Only the binary format is written.
    virtual bool CanSave() const;

    /// Writes `keys` and `tags` at the loader's frame rate and returns the format written. This
    /// base cannot write and throws std::runtime_error; loaders whose CanSave is true override it.
    virtual TAnimationFileFormat SaveStream(std::ostream& stream, const TKeyList& keys,
                                            const TTagTable& tags);

    /// Frames per second: the last load's, or what the next save writes.
    int GetFrameRate() const { return m_FrameRate; }
    /// Sets the frame rate that the next save writes.
    void SetFrameRate(int frameRate) { m_FrameRate = frameRate; }

protected:
    TGeneralAnimationLoader();
    ~TGeneralAnimationLoader() override;

    /// Called at the start of every load, at the end of every save and before every re-thrown
    /// failure; releases per-call state. The general-animation loaders keep none.
    virtual void Cleanup();

    /// Records whether the library computes in float (0) or double (1).
    void CheckRealType();

    /// 0: the library's real type is float; 1: double.
    std::uint8_t m_RealType = 0;
    int m_FrameRate = 0;
};

} // namespace GeneralAnimationLoader
} // namespace Resource
} // namespace Quarvo

#endif
