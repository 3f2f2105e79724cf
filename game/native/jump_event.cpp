// The jump event: the attempt's bonus from its distance.
#include "game/native/native_access.h"
#include "game/native/native_helpers.h"
#include "game/native/screens.h"
#include "native_routine_decls.h"

// The bonus: the distance times its count of whole 200s (at least 1), into DP $0C-$0D. The
// caller's P is kept on the stack around it, so its widths hold again on return.
uint32_t native_81_CA20_body() {
  native_push8(native_pack_p());
  native_push16(0xCA23);
  native_81_CA05();
  return native_scale_by_200s();
}
