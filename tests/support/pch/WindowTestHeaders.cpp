// Nothing of its own: the target it belongs to only compiles the precompiled headers that
// the window tests use again.
