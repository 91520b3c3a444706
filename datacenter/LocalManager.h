// The data centre's way into the local store for the windows.
#pragma once

class CLocalManager {};
