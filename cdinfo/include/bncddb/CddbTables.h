#pragma once
// The two fixed vocabularies of the CD information store: the eleven CDDB
// categories and the ID3 genres 0-125. Each row is one code byte and a
// NUL-padded 30-byte name, as the rows have always been laid out in the
// library's constant data.
#include <cstddef>

struct BnCddbTableRow {
    unsigned char byCode;
    char szName[30];
};
static_assert(sizeof(BnCddbTableRow) == 31);

/// Category rows in index order; the code is the ID3 genre that stands in for
/// the category when a disc's genre is missing or invalid.
extern const BnCddbTableRow kBnCddbCategories[11];
inline constexpr std::size_t kBnCddbCategoryCount = 11;

/// Genre rows sorted by name ignoring case (the order lists are filled in),
/// with "Pop/Funk" before "Pop-Folk".
extern const BnCddbTableRow kBnCddbGenres[126];
inline constexpr std::size_t kBnCddbGenreCount = 126;
