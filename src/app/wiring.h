// The wiring of the floors: every route by which a lower floor reaches up to
// one above it, installed with the floor that answers it. Every program that
// links the run-time calls App_Wire first (the runner's entry, Fennel Road's,
// the native test games, the tests' main, the benches and the fuzz targets);
// until then each route keeps its safe default.
#pragma once

// Installs every route; again, the same ones.
void App_Wire();
