#pragma once

// At shutdown the questions still in flight and the requests still waiting stay as the
// query engine leaves them: the program ends without destroying them, and the engine's
// lists still refer to them until those lists are destroyed at exit. In a build with
// the leak checker, this runs its check now, while they are still reachable, instead of
// after the lists are gone; anything unreachable at this point is a real leak and still
// fails the run. Does nothing in other builds.
void checkLeaksNow();
