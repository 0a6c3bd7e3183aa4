#pragma once
// Reports of an unattended group reading that personal storage did not
// take, and any other report that reading would have to ask about: kept
// whole in a folder (the program's) under the name they would have had in
// the storage, the report's title and ".tis"; a name already taken gets
// "_2", "_3" and so on, so that no earlier report is overwritten. A report
// kept once goes on in its own file.

#include <string>
#include <utility>

class COstrelDoc;

class CReportKeeper {
public:
    // `folder`: UTF-8 path with a '/' at the end.
    explicit CReportKeeper(std::string folder) : m_folder(std::move(folder)) {}

    // The UTF-8 path a report titled `titleCp1251` is kept under; empty when
    // every numbered name is taken.
    std::string PathFor(const std::string& titleCp1251) const;

    // Saves the whole report into its file there (`doc` then names that
    // file and is unmodified). False with the operator's text (CP1251) in
    // `error`; `path` receives the file's UTF-8 path.
    bool Keep(COstrelDoc& doc, std::string& path, std::string& error) const;

private:
    std::string m_folder;
};
