#include "SaveFileStream.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace plat {

namespace {

// Makes the rename of a file in Folder last through a power loss. Some file systems
// cannot sync a folder; the file is whole either way, so that is not a failure.
void SyncFolder(const QString& Folder)
{
    const int Fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0)
        return;
    ::fsync(Fd);
    ::close(Fd);
}

} // namespace

TSaveFileStream::TSaveFileStream(std::string fileName)
    : FFileName(std::move(fileName))
    , FFile(std::make_unique<QSaveFile>(QString::fromStdString(FFileName)))
{
    if (FFileName.empty() || !FFile->open(QIODevice::WriteOnly))
        Fail("cannot create");
}

TSaveFileStream::~TSaveFileStream()
{
    if (FFile->isOpen())
        FFile->cancelWriting();
}

void TSaveFileStream::Fail(const char* what) const
{
    Fail(what, WriteError(errno));
}

std::string TSaveFileStream::WriteError(int Errno) const
{
    // A write the disk took only in part (past a file-size limit, or as it fills up)
    // leaves the file without a text of its own; the system's error of that write says
    // why.
    if (FFile->errorString() == QIODevice::tr("Unknown error") && Errno != 0)
        return qt_error_string(Errno).toStdString();
    return FFile->errorString().toStdString();
}

void TSaveFileStream::Fail(const char* what, const std::string& why) const
{
    throw EStreamError(std::string(what) + " \"" + FFileName + "\": " + why, why);
}

size_t TSaveFileStream::Read(void*, size_t)
{
    Fail("cannot read back");
}

size_t TSaveFileStream::Write(const void* buffer, size_t count)
{
    if (!FFile->isOpen())
        Fail("cannot write to a closed file");
    const qint64 written = FFile->write(static_cast<const char*>(buffer), static_cast<qint64>(count));
    if (written != static_cast<qint64>(count))
        Fail("cannot write");
    return count;
}

int64_t TSaveFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t target = offset;
    if (origin == TSeekOrigin::Current)
        target += FFile->pos();
    else if (origin == TSeekOrigin::End)
        target += FFile->size();
    if (target < 0)
        throw EStreamError("seek before the start of \"" + FFileName + "\"");
    if (target != FFile->pos() && !FFile->seek(target))
        Fail("cannot seek in");
    return target;
}

int64_t TSaveFileStream::Size()
{
    return FFile->size();
}

void TSaveFileStream::SetSize(int64_t size)
{
    const int64_t position = FFile->pos();
    if (!FFile->resize(size))
        Fail("cannot resize");
    Seek(std::min(position, size), TSeekOrigin::Beginning);
}

bool TSaveFileStream::Commit()
{
    if (!FFile->isOpen()) {
        FCommitError = "the file is closed";
        return false;
    }
    // The rename must never come before every byte is on the disk: a write that fails
    // only when the buffer goes out, as on a full disk, would otherwise leave a short
    // file in the target's place.
    const bool Flushed = FFile->flush();
    if (!Flushed || ::fsync(FFile->handle()) != 0) {
        // Taken before the cancel, which puts a text of its own in the file's error.
        FCommitError = Flushed ? qt_error_string(errno).toStdString() : WriteError(errno);
        FFile->cancelWriting();
        return false;
    }
    if (!FFile->commit()) {
        FCommitError = FFile->errorString().toStdString();
        return false;
    }
    SyncFolder(QFileInfo(QString::fromStdString(FFileName)).absolutePath());
    return true;
}

void TSaveFileStream::CommitOrFail()
{
    if (!Commit())
        Fail("cannot write", FCommitError);
}

} // namespace plat
