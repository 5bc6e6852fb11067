// libbzip2 is built without its stdio layer and then calls this on an
// internal consistency failure. The call that meets such a failure reports it
// as an error code as well, so nothing is done here. It is a unit of its own
// so that a program which links another definition (the builder's) before
// the runtime does not get two.
extern "C" void bz_internal_error(int) {}
