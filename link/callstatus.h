#pragma once

// The phone's current call as the desk sees it. It follows only the phone's events as
// the server reports them; the desk's buttons send commands and wait for those.
enum TCallStatus { csNone, csCalling, csConnected, csHangUp };
