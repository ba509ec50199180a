#pragma once
// The window's values that live outside its stored layout: the status bar's credits line and
// the two web pages a click on it opens.

namespace demo::settings {

inline constexpr const char* kCreditsLine
    = "Miniaturas: tira de miniaturas en Qt 6 · Pulse aquí para visitar las páginas de Qt y de libjpeg-turbo";
inline constexpr const char* kFirstWebPage = "https://www.qt.io/";
inline constexpr const char* kSecondWebPage = "https://libjpeg-turbo.org/";

} // namespace demo::settings
