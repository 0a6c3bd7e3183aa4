#pragma once
// The faces the printed report names, and the installed faces that stand in
// for them. Liberation Serif has the metrics of the Times face the report
// layouts were measured with, so texts take the same room on the page.

#include <QString>

// The face the printed report asks for.
inline constexpr const char* kPrintFaceName = "Times New Roman Cyr";

// The installed face that draws `face`; a face without a stand-in is used
// as it is named.
QString PrintFaceFor(const QString& face);
