// The record walk both user store rings share: records from one position up to
// another, each visited once, never more than one turn of the ring.
#pragma once

#include "core/types.h"

namespace qwo {

// Calls visit(position, size) for the records of `ring` from `from` up to, not
// including, `to`; visit returns false to stop. A record of size 0 ends the walk.
// Returns the position the walk stopped at (the stopping record, or `to`).
// The ring offers RecordSize(p), Advance(p, n) and Area().
template <typename Ring, typename Visit>
u32 WalkRing(const Ring& ring, u32 from, u32 to, Visit visit) {
  u32 p = from;
  u32 walked = 0;
  do {
    if (p == to && walked != 0) break;
    const u32 s = ring.RecordSize(p);
    if (s == 0) break;
    if (!visit(p, s)) return p;
    walked += s;
    p = ring.Advance(p, s);
  } while (walked < ring.Area());
  return to;
}

}  // namespace qwo
