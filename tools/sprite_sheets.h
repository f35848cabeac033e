// Every picture of the game: the image table's entries and the sheets drawn
// for them, plus the loading-screen logo.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"

struct SheetSpec {
  int index;         // entry of the image table
  std::string name;  // as stored in the table (".png"; the game reads ".imf")
  int cell_w, cell_h, cells;
  void (*draw)(Canvas& sheet, const SheetSpec& spec);
};

const std::vector<SheetSpec>& sheet_specs();
// The file the game loads for a stored name: "png" becomes "imf".
std::string loaded_name(const std::string& stored);
Canvas draw_sheet(const SheetSpec& spec);
Canvas draw_logo();
