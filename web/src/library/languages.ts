// Languages for the spoken language, the translation targets and the tray.

export interface Language {
  code: string;
  name: string;
}

export const LANGUAGES: readonly Language[] = [
  { code: "fr-FR", name: "Français" },
  { code: "en-US", name: "English" },
  { code: "es-ES", name: "Español" },
  { code: "de-DE", name: "Deutsch" },
  { code: "it-IT", name: "Italiano" },
  { code: "pt-PT", name: "Português" },
  { code: "nl-NL", name: "Nederlands" },
  { code: "pl-PL", name: "Polski" },
  { code: "tr-TR", name: "Türkçe" },
  { code: "ru-RU", name: "Русский" },
  { code: "uk-UA", name: "Українська" },
  { code: "ja-JP", name: "日本語" },
  { code: "ko-KR", name: "한국어" },
  { code: "zh-CN", name: "简体中文" },
  { code: "ar-SA", name: "العربية" },
  { code: "hi-IN", name: "हिन्दी" },
  { code: "ca-ES", name: "Català" },
  { code: "sv-SE", name: "Svenska" },
  { code: "id-ID", name: "Bahasa Indonesia" },
  { code: "fi-FI", name: "Suomi" },
  { code: "vi-VN", name: "Tiếng Việt" },
  { code: "he-IL", name: "עברית" },
  { code: "el-GR", name: "Ελληνικά" },
  { code: "ms-MY", name: "Bahasa Melayu" },
  { code: "cs-CZ", name: "Čeština" },
  { code: "ro-RO", name: "Română" },
  { code: "da-DK", name: "Dansk" },
  { code: "hu-HU", name: "Magyar" },
  { code: "ta-IN", name: "தமிழ்" },
  { code: "no-NO", name: "Norsk" },
  { code: "th-TH", name: "ไทย" },
  { code: "ur-PK", name: "اردو" },
  { code: "hr-HR", name: "Hrvatski" },
  { code: "bg-BG", name: "Български" },
  { code: "lt-LT", name: "Lietuvių" },
  { code: "la", name: "Latina" },
  { code: "mi-NZ", name: "Māori" },
  { code: "ml-IN", name: "മലയാളം" },
  { code: "cy-GB", name: "Cymraeg" },
  { code: "sk-SK", name: "Slovenčina" },
  { code: "te-IN", name: "తెలుగు" },
  { code: "fa-IR", name: "فارسی" },
  { code: "lv-LV", name: "Latviešu" },
  { code: "bn-BD", name: "বাংলা" },
  { code: "sr-RS", name: "Српски" },
  { code: "az-AZ", name: "Azərbaycanca" },
  { code: "sl-SI", name: "Slovenščina" },
  { code: "kn-IN", name: "ಕನ್ನಡ" },
  { code: "et-EE", name: "Eesti" },
  { code: "mk-MK", name: "Македонски" },
  { code: "br-FR", name: "Brezhoneg" },
  { code: "eu-ES", name: "Euskara" },
  { code: "is-IS", name: "Íslenska" },
  { code: "hy-AM", name: "Հայերեն" },
  { code: "ne-NP", name: "नेपाली" },
  { code: "mn-MN", name: "Монгол" },
  { code: "bs-BA", name: "Bosanski" },
  { code: "kk-KZ", name: "Қазақша" },
  { code: "sq-AL", name: "Shqip" },
  { code: "sw-KE", name: "Kiswahili" },
  { code: "gl-ES", name: "Galego" },
  { code: "mr-IN", name: "मराठी" },
  { code: "pa-IN", name: "ਪੰਜਾਬੀ" },
  { code: "si-LK", name: "සිංහල" },
  { code: "km-KH", name: "ខ្មែរ" },
  { code: "sn-ZW", name: "chiShona" },
  { code: "yo-NG", name: "Yorùbá" },
  { code: "so-SO", name: "Soomaali" },
  { code: "af-ZA", name: "Afrikaans" },
  { code: "oc-FR", name: "Occitan" },
  { code: "ka-GE", name: "ქართული" },
  { code: "be-BY", name: "Беларуская" },
  { code: "tg-TJ", name: "Тоҷикӣ" },
  { code: "sd-PK", name: "سنڌي" },
  { code: "gu-IN", name: "ગુજરાતી" },
  { code: "am-ET", name: "አማርኛ" },
  { code: "yi", name: "ייִדיש" },
  { code: "lo-LA", name: "ລາວ" },
  { code: "uz-UZ", name: "O‘zbek" },
  { code: "fo-FO", name: "Føroyskt" },
  { code: "ht-HT", name: "Kreyòl ayisyen" },
  { code: "ps-AF", name: "پښتو" },
  { code: "tk-TM", name: "Türkmen" },
  { code: "nn-NO", name: "Nynorsk" },
  { code: "mt-MT", name: "Malti" },
  { code: "sa-IN", name: "संस्कृतम्" },
  { code: "lb-LU", name: "Lëtzebuergesch" },
  { code: "my-MM", name: "မြန်မာ" },
  { code: "bo-CN", name: "བོད་སྐད་" },
  { code: "tl-PH", name: "Filipino" },
  { code: "mg-MG", name: "Malagasy" },
  { code: "as-IN", name: "অসমীয়া" },
  { code: "tt-RU", name: "Татарча" },
  { code: "haw-US", name: "ʻŌlelo Hawaiʻi" },
  { code: "ln-CD", name: "Lingála" },
  { code: "ha-NG", name: "Hausa" },
  { code: "ba-RU", name: "Башҡортса" },
  { code: "jw-ID", name: "Basa Jawa" },
  { code: "su-ID", name: "Basa Sunda" },
];

export interface LanguageChoice {
  value: string;
  name: string | null;
  badge: string;
}

export const primarySubtag = (tag: string): string => tag.split(/[-_]/)[0]!.toLowerCase();

export const LANGUAGE_CHOICES: readonly LanguageChoice[] = [
  { value: "system", name: null, badge: "globe" },
  { value: "auto", name: null, badge: "globe" },
  ...LANGUAGES.map((l) => ({ value: l.code, name: l.name, badge: primarySubtag(l.code).toUpperCase() })),
];

export function resolveSpokenLanguage(setting: string, systemTags: readonly string[]): string {
  if (setting === "auto") return "auto";
  if (setting !== "system") return setting;
  for (const tag of systemTags) {
    const primary = primarySubtag(tag);
    if (primary === "") continue;
    const match = LANGUAGES.find((l) => primarySubtag(l.code) === primary);
    if (match) return match.code;
  }
  return "en-US";
}

export function resolveProcessingLanguage(setting: string, systemTags: readonly string[]): string {
  const resolved = resolveSpokenLanguage(setting, systemTags);
  return resolved === "auto" ? resolveSpokenLanguage("system", systemTags) : resolved;
}

export function languageChoice(value: string): LanguageChoice {
  return LANGUAGE_CHOICES.find((c) => c.value === value) ?? LANGUAGE_CHOICES[0]!;
}

export function languageLabelKey(value: string): string | null {
  if (value === "system") return "settings.language.system";
  if (value === "auto") return "settings.language.auto";
  return null;
}

export function languageDisplayName(code: string): string {
  const exact = LANGUAGES.find((l) => l.code === code);
  if (exact) return exact.name;
  const primary = primarySubtag(code);
  const near = LANGUAGES.find((l) => primarySubtag(l.code) === primary);
  return near ? near.name : code;
}

export function systemLanguageTags(): string[] {
  if (typeof navigator === "undefined") return [];
  return Array.isArray(navigator.languages) ? [...navigator.languages] : [];
}
