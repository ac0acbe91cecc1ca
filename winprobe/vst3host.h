#pragma once

// The host context handed to a Windows VST 3 module (setHostContext and
// initialize): IHostApplication, named as the Linux scanner names itself.
// No run loop: that interface is Linux's. A static object, never freed.
void *vst3WindowsHost();
