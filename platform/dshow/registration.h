// Registration of the framework's classes with the COM runtime, so that
// CoCreateInstance makes them: the system device enumerator, filter graph,
// capture graph builder, smart tee, sample grabber, colour converter, video
// renderer, DV video decoder and DV splitter.
#pragma once

// Registers every class of the framework. The program entry calls it once at start;
// calling it again does no harm (any thread, though GUI-thread objects such as the
// renderer must still be created on the GUI thread).
void registerMediaClasses();
