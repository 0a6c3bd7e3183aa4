#pragma once
// "Содержание...": the operator's help, an HTML page shipped in the help
// folder beside the program, shown by the desktop's viewer.

#include <QString>

#include <string>

// The help page's path for the program folder `appFolder` ('/' at the end).
QString HelpContentsPath(const std::string& appFolder);

// Asks the desktop to show the help page. Returns the message for the
// operator when the page is missing or no viewer takes it; empty otherwise.
QString ShowHelpContents(const std::string& appFolder);
