#pragma once

#include <string>
#include <string_view>

#include "results/ResultRecord.h"

// CSV as RFC 4180 writes it: fields separated by commas, records ended by CRLF; a field that
// holds a comma, a quote or any control character is enclosed in quotes, with its quotes doubled.
// Texts are written in UTF-8 (bytes from 128 up as their Latin-1 characters).

// One field: empty for null, "true"/"false", the shortest number that reads back exactly, or the
// text.
std::string CsvField(const TResultValue& value);

// The header record: the names of the fields.
std::string CsvHeaderLine(const TResultRecord& record);

// The record of the values.
std::string CsvValuesLine(const TResultRecord& record);
