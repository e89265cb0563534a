/*
 * Sets one path's delay; the reply itself is made elsewhere.
 */
#include "tests/standin/ModelRoutes.h"

#include "tests/standin/StandIn.h"

namespace standin {

void addModelRoutes(Server& server) { server.delay(kSlowModelPath, kSlowModelDelay); }

}  // namespace standin
