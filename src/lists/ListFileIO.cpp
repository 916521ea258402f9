#include "lists/ListFileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>

#include "base/EInOutError.h"
#include "base/SystemErrorText.h"

namespace lists {
namespace {

QString Decode(const std::string& path) {
    return QFile::decodeName(path.c_str());
}

[[noreturn]] void Fail(const QFileDevice& file, int savedErrno) {
    // Qt words its file errors with the system's text; keep the system's number beside it.
    const int code = savedErrno > 0 ? savedErrno : EIO;
    const std::string reason = file.error() != QFileDevice::NoError
                                   ? file.errorString().toStdString()
                                   : SystemErrorText(code);
    throw EInOutError(reason, code);
}

// The new file of a replacement is named after the file it replaces: that name, a dot and six
// letters (the saving file's own temporary naming).
constexpr std::size_t kTemporaryLetters = 6;

bool IsUnfinishedSaveOf(const std::string& name, const std::string& fileName) {
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return name.size() == fileName.size() + 1 + kTemporaryLetters &&
           name.compare(0, fileName.size(), fileName) == 0 && name[fileName.size()] == '.' &&
           std::all_of(name.end() - kTemporaryLetters, name.end(), isLetter);
}

}  // namespace

bool ForceDirectories(const std::string& folder) {
    if (folder.empty()) throw EInOutError("Unable to create directory", ENOENT);
    return QDir().mkpath(Decode(folder));
}

bool FileExists(const std::string& path) {
    // Regular files only: reading a pipe or a device that happened to bear the name could wait
    // for ever.
    return QFileInfo(Decode(path)).isFile();
}

std::string ReadWholeFile(const std::string& path) {
    QFile file(Decode(path));
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) Fail(file, errno);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) Fail(file, errno);
    return bytes.toStdString();
}

void ReplaceFile(const std::string& path, const std::string& bytes) {
    QSaveFile file(Decode(path));
    // Unbuffered, so that a short write (a full disk, a size limit) shows here rather than
    // vanishing inside a buffer flush that only reports the part that did get written.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) Fail(file, errno);
    // On any failure the unfinished new file is dropped when `file` goes; the old one stays.
    std::size_t done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const qint64 n = file.write(bytes.data() + done, static_cast<qint64>(bytes.size() - done));
        if (n <= 0) Fail(file, errno);
        done += static_cast<std::size_t>(n);
    }
    errno = 0;
    if (!file.commit()) Fail(file, errno);
}

void RemoveUnfinishedSaves(const std::string& folder, const std::vector<std::string>& stems) {
    const QDir dir(Decode(folder));
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const std::string name = QFile::encodeName(entry).toStdString();
        for (const std::string& stem : stems)
            if (IsUnfinishedSaveOf(name, stem + ".ID")) {
                QFile::remove(dir.filePath(entry));
                break;
            }
    }
}

}  // namespace lists
