#pragma once
// Names of a report in the personal storage: root, then a folder per day,
// then a folder per subscriber and station, then one report file per reading.
//
// Names (folder and file names) are CP1251 bytes like every text of the core;
// paths are UTF-8, the form the file system takes: a name is converted when it
// is joined into a path.

#include <ctime>
#include <string>
#include <string_view>

struct ReportHeader;

// The one cleaning rule for folder names: every '"' becomes two apostrophes,
// every '/' and '\' becomes '_', the characters : | ? < > * are removed, then
// spaces are removed from both ends. Other characters stay.
std::string SanitizeFolderName(std::string_view name);

// A name that can stand as one file or folder name inside the storage:
// SanitizeFolderName, then control characters removed and leading dots
// removed. The result may be empty.
std::string StorageSafeName(std::string_view name);

// The default storage root: "OstrelDataStorage/" in the user's home folder.
std::string DefaultStorageRoot();

// `path` made lexically normal (no "." or ".." components, single slashes).
std::string NormalPath(std::string_view path);
// True when `path` lies inside `root` (both lexically normal, `path` below
// `root`, not equal to it).
bool IsInsideRoot(const std::string& root, const std::string& path);

// The storage names of the current report, kept by the main window.
class CPersonalStorage {
public:
    // Reads [PATH] FolderPath of "rfolder.ini" in `appFolder` (at most 159
    // characters, CP1251, backslashes read as slashes) with the default root
    // as default; a '/' is appended when it does not end with one. An empty
    // FolderPath gives "/".
    void LoadStorageRoot(const std::string& appFolder);

    // Computes every name from the header (serial text, kind letter,
    // subscriber, station name) and the local time `now`. Returns false, with
    // a text for the operator (CP1251) in `error`, when the file path would
    // not stay inside the storage root; the names are then left empty.
    // `baseName` receives the document's new title (CP1251).
    bool MakeStoragePath(const ReportHeader& header, std::time_t now, std::string& baseName,
                         std::string* error = nullptr);
    // Forgets the names of the last report (the root stays): a new report
    // has none until its own reading names it.
    void ClearNames();

    // The header a station's report is named from when its reading told no
    // serial: the station's identifier as the station list shows it stands
    // in the serial's place. An identifier that leaves nothing for a file
    // name keeps the header's own serial text.
    static ReportHeader NamedByStation(const ReportHeader& header, std::string_view stationId);

    // The station folder name of a header: the storage-safe form of
    // subscriber + "_" + station name (CP1251).
    static std::string ObjectFolderOf(const ReportHeader& header);
    // The same name for a station's subscriber and name as the station list
    // holds them, cut to the header's fields as a report built from it is.
    static std::string StationFolderOf(std::string_view abonent, std::string_view name);
    // The report's base name: cleaned serial text, "_%d%m%y", and the kind
    // suffix ("_Тек", "_Сут", "_Час", "_Тот" for C, D, H, T) (CP1251).
    static std::string BaseNameOf(const ReportHeader& header, const std::tm& local);

    // root + dateFolder + objectFolder (+ '/' + fileName when given), UTF-8;
    // empty when any name is not one safe path component or the result would not
    // lie inside the root.
    static std::string JoinInsideRoot(const std::string& root, const std::string& dateFolder,
                                      const std::string& objectFolder, const std::string& fileName);

    std::string m_strDefaultStorageRoot = DefaultStorageRoot();  // UTF-8 path
    std::string m_strStorageRoot;        // UTF-8 path, ends with '/' once read
    std::string m_strDateFolder;         // "%Y-%m-%d/"
    std::string m_strObjectFolder;       // CP1251 name
    std::string m_strReportFileName;     // CP1251 name: base name + ".tis"
    std::string m_strReportFolderPath;   // UTF-8 path: root, day folder, station folder
    std::string m_strReportFilePath;     // UTF-8 path: the folder path, '/', file name
};
