// The kit's rules case by case.
#include "runtime/native/native_fixture.h"
#include "src/gen/kit/kit.h"
