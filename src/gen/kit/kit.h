// The translated-body kit: everything a hand-written translated body of any bank is built on.
// frame.h shows the shape of a body.
#pragma once
#include "src/gen/kit/addressing.h"
#include "src/gen/kit/flow.h"
#include "src/gen/kit/frame.h"
#include "src/gen/kit/ops.h"
#include "src/gen/kit/status.h"
