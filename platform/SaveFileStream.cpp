#include "SaveFileStream.h"

#include <QSaveFile>

namespace plat {

TSaveFileStream::TSaveFileStream(std::string fileName)
    : fileName_(std::move(fileName))
    , file_(std::make_unique<QSaveFile>(QString::fromStdString(fileName_)))
{
    if (fileName_.empty() || !file_->open(QIODevice::WriteOnly))
        Fail("cannot create");
}

TSaveFileStream::~TSaveFileStream()
{
    if (file_->isOpen())
        file_->cancelWriting();
}

void TSaveFileStream::Fail(const char* what) const
{
    throw EStreamError(std::string(what) + " \"" + fileName_ + "\": " + file_->errorString().toStdString());
}

size_t TSaveFileStream::Read(void*, size_t)
{
    Fail("cannot read back");
}

size_t TSaveFileStream::Write(const void* buffer, size_t count)
{
    if (!file_->isOpen())
        Fail("cannot write to a closed file");
    const qint64 written = file_->write(static_cast<const char*>(buffer), static_cast<qint64>(count));
    if (written != static_cast<qint64>(count))
        Fail("cannot write");
    return count;
}

int64_t TSaveFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t target = offset;
    if (origin == TSeekOrigin::Current)
        target += file_->pos();
    else if (origin == TSeekOrigin::End)
        target += file_->size();
    if (target < 0)
        throw EStreamError("seek before the start of \"" + fileName_ + "\"");
    if (target != file_->pos() && !file_->seek(target))
        Fail("cannot seek in");
    return target;
}

int64_t TSaveFileStream::Size()
{
    return file_->size();
}

void TSaveFileStream::SetSize(int64_t size)
{
    const int64_t position = file_->pos();
    if (!file_->resize(size))
        Fail("cannot resize");
    Seek(std::min(position, size), TSeekOrigin::Beginning);
}

bool TSaveFileStream::Commit()
{
    if (!file_->isOpen())
        return false;
    return file_->commit();
}

} // namespace plat
