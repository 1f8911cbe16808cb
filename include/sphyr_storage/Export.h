#pragma once

// Types and functions shared between the host library and its plug-ins are
// exported with default visibility so that type identity (virtual tables,
// exception matching) holds across the shared libraries; everything else is
// built hidden.
#define SPHYR_API __attribute__((visibility("default")))
