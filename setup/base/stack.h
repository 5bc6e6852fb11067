// Stack pages a thread does not use are given back. Wine writes zeros
// through the top 960 KiB of every new thread's stack before the thread's
// own code runs, so all of it stays resident although the runtime's threads
// use a small part of it. The calling thread resets the committed pages of
// its stack below its caller's frame (less a margin for the call itself):
// they leave the working set, and come back zeroed when they are touched.
#pragma once

void GiveBackUnusedStack();
