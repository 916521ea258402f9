/*
 * Finds the folder that holds the list data. A folder on the home share is used only when a key
 * built from two environment variables has a SHA-1 digest equal to the environment's digest and
 * that folder exists. Otherwise the documents folder, or failing that the program's folder, gets
 * two fixed subfolders appended. Every outside lookup goes through StorageEnvironment's callables:
 * SystemStorageEnvironment supplies the real system, and any other environment can be passed in
 * its place.
 */
#include "lists/StorageDir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "lists/CvMiscUtils.h"

#ifndef ROSTERMATE_SITE_DIGEST
#define ROSTERMATE_SITE_DIGEST ""
#endif

namespace lists {
namespace {

std::string WithSeparator(const std::string& folder) {
    // A separator is added only when one is missing, so a base that already ends in one is not
    // doubled.
    if (!folder.empty() && folder.back() == kPathSeparator) return folder;
    return folder + kPathSeparator;
}

std::string Join(std::initializer_list<const char*> parts) {
    std::string path;
    // Each part gets a trailing separator, so ("A", "B") gives A, separator, B, separator, ready
    // to be appended to a folder that ends in one.
    for (const char* part : parts) path += std::string(part) + kPathSeparator;
    return path;
}

std::string SiteFolder(const StorageEnvironment& environment) {
    const std::string key =
        SiteKey(environment.getEnv("userdomain"), environment.getEnv("logonserver"));
    // Without a digest no site folder is tried; the comparison is between raw 20-byte digests, not
    // hex text.
    if (environment.siteDigest.empty() || Sha1(key) != environment.siteDigest) return {};
    const std::string folder =
        HomeShareRoot(environment.getEnv("homeshare")) + Join({"Data", "AppData", "Rostermate"});
    // A site folder that does not exist is not created; the local choices are used instead.
    return environment.dirExists(folder) ? folder : std::string();
}

}  // namespace

std::string SiteKey(const std::string& userDomain, const std::string& logonServer) {
    std::string key = userDomain + logonServer;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const std::size_t dash = key.find('-');
    // Upper-cased, then cut two characters past the first dash, or to two characters when there is
    // no dash: "ab-cdef" gives "AB-CD".
    return key.substr(0, dash == std::string::npos ? 2 : dash + 3);
}

std::string Sha1(const std::string& bytes) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), QCryptographicHash::Sha1);
    return std::string(digest.constData(), static_cast<std::size_t>(digest.size()));
}

std::string HomeShareRoot(const std::string& homeShare) {
    const std::size_t separator = homeShare.find_first_of("\\/", 2);
    return homeShare.substr(0, separator == std::string::npos ? 2 : separator + 1);
}

std::string SiteDigestFromHex(const std::string& hex) {
    if (hex.size() != 40) return {};
    // fromHex skips characters that are not hex digits, so the round trip back to hex (lower-cased
    // on both sides) is what turns away any input that is not 40 pure hex digits.
    const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(hex));
    if (bytes.size() != 20 || bytes.toHex().toLower() != QByteArray::fromStdString(hex).toLower())
        return {};
    return bytes.toStdString();
}

std::string FindStorageDir(const StorageEnvironment& environment) {
    std::string path = SiteFolder(environment);
    if (!path.empty()) return path;
    std::string base = environment.documentsFolder();
    // Without a documents folder the program's folder is used; without either the result is empty.
    if (base.empty()) base = environment.programFolder();
    if (base.empty()) return {};
    return WithSeparator(base) + Join({"Corvane", "Rostermate"});
}

StorageEnvironment SystemStorageEnvironment() {
    StorageEnvironment environment;
    environment.getEnv = GetEnvVar;
    environment.siteDigest = SiteDigestFromHex(ROSTERMATE_SITE_DIGEST);
    environment.dirExists = [](const std::string& folder) {
        return QFileInfo(QFile::decodeName(folder.c_str())).isDir();
    };
    environment.documentsFolder = [] {
        return QFile::encodeName(
                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .toStdString();
    };
    environment.programFolder = [] {
        // With no application object there is no program path, so this choice gives empty.
        if (QCoreApplication::instance() == nullptr) return std::string();
        return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    };
    return environment;
}

}  // namespace lists
