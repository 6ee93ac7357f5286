// Vinfodex, our stand-in for the maker's version-information library: a product's version
// box (title, version numbers, version text, years), shown modally over an owner window.
//
// The caller gets an object, fills it, shows it, hands it back with ReleaseIVornicVerInfo2
// and then frees it itself: handing back lets the library forget the object, it does not
// free it.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

class IVornicVerInfo2 {
 public:
  virtual ~IVornicVerInfo2() = default;
  virtual void SetTitle(LPCWSTR title) = 0;
  virtual void SetVersion(int major, int minor) = 0;
  virtual void SetVersionText(LPCWSTR text) = 0;
  virtual void SetYears(int first, int last) = 0;
  // Runs the box modally over owner (null: no owner) until it is closed; gives the dialog
  // result (IDOK when confirmed), -1 when it cannot be shown (also after the hand-back).
  virtual int Show(HWND owner) = 0;
};

// A new version box; null when out of memory.
IVornicVerInfo2* GetIVornicVerInfo2();
// Hands the object back: the library forgets it; the caller still frees it.
void ReleaseIVornicVerInfo2(IVornicVerInfo2* info);

// For tests: what each box of this process showed, oldest first, and the number of objects
// given out and not yet handed back.
struct VinfodexShownBox {
  std::u16string title;
  int major = 0;
  int minor = 0;
  std::u16string versionText;
  int firstYear = 0;
  int lastYear = 0;
  HWND window = nullptr;
  HWND owner = nullptr;  // the box window's owner while it showed
};
const std::vector<VinfodexShownBox>& VinfodexShownBoxes();
void VinfodexClearShownBoxes();
int VinfodexOutstandingObjects();
