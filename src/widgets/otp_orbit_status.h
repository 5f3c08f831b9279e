#pragma once

// What the page is doing with the typed one-time code; the code field shows it by motion.
enum class OtpOrbitStatus {
    entry,     // waiting for input
    verifying, // the page is verifying the code
    success,   // the code was accepted
    error,     // the code was refused
};
