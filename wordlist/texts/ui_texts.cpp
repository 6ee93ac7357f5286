// The 19 text tables and the choice among them.
#include "texts/ui_texts.h"

namespace {

// ---- English ----
const UiLanguageName kEnglishNames[] = {
    {257, u"Arabic"},  {259, u"Catalan"},    {260, u"Pinyin"},   {261, u"Czech"},   {262, u"Danish"},
    {263, u"German"},  {264, u"Greek"},      {265, u"English"},  {266, u"Spanish"}, {267, u"Finnish"},
    {268, u"French"},  {270, u"Hungarian"},  {272, u"Italian"},  {275, u"Dutch"},   {276, u"Norwegian"},
    {277, u"Polish"},  {278, u"Portuguese"}, {280, u"Romanian"}, {281, u"Russian"}, {283, u"Slovak"},
    {285, u"Swedish"}, {286, u"Thai"},       {287, u"Turkish"},
};
// Serves every LANGID that kByLanguage does not list, English ones such as 0x0409 and 0x0809
// included, so it needs no row there. The phrases are found by position alone: id 17 reads
// phrases[16], "Delete". Inserting or removing a line would shift each later phrase in this table
// against the others, so a new phrase belongs at the same place in all the tables. The numbers at
// the line ends are there for the reader; the compiler does not check them. The narrow string in
// front is not read by the lookups below.
const UiTextTable kEnglish = {
    "English",
    {
        u"Language",                                                        // 1
        u"Symbols",                                                         // 2
        u"Previous",                                                        // 3
        u"Next",                                                            // 4
        u"More",                                                            // 5
        u"Cancel",                                                          // 6
        u"Done",                                                            // 7
        u"Add Word?",                                                       // 8
        u"Add My Word:",                                                    // 9
        u"About QWO",                                                       // 10
        u"Wordkeep",                                                        // 11
        u"No Matches",                                                      // 12
        u"No Entries",                                                      // 13
        u"Menu",                                                            // 14
        u"Add",                                                             // 15
        u"Edit",                                                            // 16
        u"Delete",                                                          // 17
        u"Delete All",                                                      // 18
        u"Exit",                                                            // 19
        u"Add/Edit Word:",                                                  // 20
        u"Permanently delete ALL items in Wordkeep?",                       // 21
        u"Settings",                                                        // 22
        u"Spell Correction",                                                // 23
        u"Next Word Prediction",                                            // 24
        u"Auto-Append",                                                     // 25
        u"Auto-Substitution",                                               // 26
        u"Word Completion",                                                 // 27
        u"Multitap Word Completion",                                        // 28
        u"Prediction",                                                      // 29
        u"On",                                                              // 30
        u"Off",                                                             // 31
        u"QWO will create a list of predicted words based on your input.",  // 32
        u"Options are available in QWO menu when QWO is active.",           // 33
        u"QWO options:",                                                    // 34
        u"Touch Input Settings",                                            // 35
        u"Word Completion in QWO mode",                                     // 36
        u"Word Completion in ABC mode",                                     // 37
        u"User's Guide",                                                    // 38
    },
    kEnglishNames,
    static_cast<int>(sizeof kEnglishNames / sizeof kEnglishNames[0]),
    u"Unknown",
};

// ---- Arabic ----
const UiLanguageName kArabicNames[] = {
    {257, u"العربية"},   {259, u"الكاتالانية"}, {260, u"بينيين"},     {261, u"التشيكية"},  {262, u"الدانمركية"},
    {263, u"الألمانية"}, {264, u"اليونانية"},   {265, u"الإنجليزية"}, {266, u"الإسبانية"}, {267, u"الفنلندية"},
    {268, u"الفرنسية"},  {270, u"المجرية"},     {272, u"الإيطالية"},  {275, u"الهولندية"}, {276, u"النرويجية"},
    {277, u"البولندية"}, {278, u"البرتغالية"},  {280, u"الرومانية"},  {281, u"الروسية"},   {283, u"السلوفاكية"},
    {285, u"السويدية"},  {286, u"التايلاندية"}, {287, u"التركية"},
};
// Chosen for 0x0401 alone; another Arabic LANGID such as 0x0C01 gets the English table. The
// strings are stored in reading order, first letter first, and the right-to-left layout is left to
// whatever draws them. Product and mode names stay in Latin letters, so several phrases mix both
// directions. The script has no capitals, so phrase 21 cannot stress its "all" the way the English
// text does. Here the fallback is translated too: id 500 gives the Arabic word, where the other
// tables give "Unknown". The source has to be compiled in the encoding it is saved in, or these
// letters come out wrong.
const UiTextTable kArabic = {
    "Arabic",
    {
        u"اللغة",                                                 // 1
        u"الرموز",                                                // 2
        u"السابق",                                                // 3
        u"التالي",                                                // 4
        u"المزيد",                                                // 5
        u"إلغاء",                                                 // 6
        u"تم",                                                    // 7
        u"إضافة الكلمة؟",                                         // 8
        u"إضافة كلمتي:",                                          // 9
        u"حول QWO",                                               // 10
        u"Wordkeep",                                              // 11
        u"لا توجد تطابقات",                                       // 12
        u"لا توجد إدخالات",                                       // 13
        u"القائمة",                                               // 14
        u"إضافة",                                                 // 15
        u"تحرير",                                                 // 16
        u"حذف",                                                   // 17
        u"حذف الكل",                                              // 18
        u"خروج",                                                  // 19
        u"إضافة/تحرير كلمة:",                                     // 20
        u"هل تريد حذف كافة العناصر في Wordkeep نهائيًا؟",          // 21
        u"الإعدادات",                                             // 22
        u"تصحيح الإملاء",                                         // 23
        u"توقع الكلمة التالية",                                   // 24
        u"إلحاق تلقائي",                                          // 25
        u"استبدال تلقائي",                                        // 26
        u"إكمال الكلمات",                                         // 27
        u"إكمال الكلمات بالنقر المتعدد",                          // 28
        u"التوقع",                                                // 29
        u"تشغيل",                                                 // 30
        u"إيقاف",                                                 // 31
        u"سينشئ QWO قائمة بالكلمات المتوقعة بناءً على ما تدخله.",  // 32
        u"تتوفر الخيارات في قائمة QWO عندما يكون QWO نشطًا.",      // 33
        u"خيارات QWO:",                                           // 34
        u"إعدادات الإدخال باللمس",                                // 35
        u"إكمال الكلمات في وضع QWO",                              // 36
        u"إكمال الكلمات في وضع ABC",                              // 37
        u"دليل المستخدم",                                         // 38
    },
    kArabicNames,
    static_cast<int>(sizeof kArabicNames / sizeof kArabicNames[0]),
    u"غير معروف",
};

// ---- Czech ----
const UiLanguageName kCzechNames[] = {
    {257, u"Arabština"},     {259, u"Katalánština"}, {260, u"Pinyin"},        {261, u"Čeština"},
    {262, u"Dánština"},      {263, u"Němčina"},      {264, u"Řečtina"},       {265, u"Angličtina"},
    {266, u"Španělština"},   {267, u"Finština"},     {268, u"Francouzština"}, {270, u"Maďarština"},
    {272, u"Italština"},     {275, u"Nizozemština"}, {276, u"Norština"},      {277, u"Polština"},
    {278, u"Portugalština"}, {280, u"Rumunština"},   {281, u"Ruština"},       {283, u"Slovenština"},
    {285, u"Švédština"},     {286, u"Thajština"},    {287, u"Turečtina"},
};
// Chosen for 0x0405. The row count of the names comes from sizeof, so a row added to kCzechNames
// is found without touching this table; the division works because kCzechNames is a real array
// here and not a pointer. It gives 23 rows, 260 among them. Id 261 is no phrase, so the names are
// scanned and the fourth row answers with "Čeština". Id 18 reads phrases[17], "Odstranit vše".
const UiTextTable kCzech = {
    "Czech",
    {
        u"Jazyk",                                                          // 1
        u"Symboly",                                                        // 2
        u"Předchozí",                                                      // 3
        u"Další",                                                          // 4
        u"Více",                                                           // 5
        u"Zrušit",                                                         // 6
        u"Hotovo",                                                         // 7
        u"Přidat slovo?",                                                  // 8
        u"Přidat moje slovo:",                                             // 9
        u"O aplikaci QWO",                                                 // 10
        u"Wordkeep",                                                       // 11
        u"Žádné shody",                                                    // 12
        u"Žádné položky",                                                  // 13
        u"Nabídka",                                                        // 14
        u"Přidat",                                                         // 15
        u"Upravit",                                                        // 16
        u"Odstranit",                                                      // 17
        u"Odstranit vše",                                                  // 18
        u"Konec",                                                          // 19
        u"Přidat/upravit slovo:",                                          // 20
        u"Trvale odstranit VŠECHNY položky ve Wordkeep?",                  // 21
        u"Nastavení",                                                      // 22
        u"Oprava pravopisu",                                               // 23
        u"Předvídání dalšího slova",                                       // 24
        u"Automatické připojení",                                          // 25
        u"Automatické nahrazení",                                          // 26
        u"Dokončování slov",                                               // 27
        u"Dokončování slov při vícenásobném stisku",                       // 28
        u"Předvídání",                                                     // 29
        u"Zapnuto",                                                        // 30
        u"Vypnuto",                                                        // 31
        u"QWO vytvoří seznam předvídaných slov podle vašeho zadání.",      // 32
        u"Možnosti jsou k dispozici v nabídce QWO, když je QWO aktivní.",  // 33
        u"Možnosti QWO:",                                                  // 34
        u"Nastavení dotykového zadávání",                                  // 35
        u"Dokončování slov v režimu QWO",                                  // 36
        u"Dokončování slov v režimu ABC",                                  // 37
        u"Uživatelská příručka",                                           // 38
    },
    kCzechNames,
    static_cast<int>(sizeof kCzechNames / sizeof kCzechNames[0]),
    u"Unknown",
};

// ---- Danish ----
const UiLanguageName kDanishNames[] = {
    {257, u"Arabisk"},     {259, u"Catalansk"}, {261, u"Tjekkisk"},  {262, u"Dansk"},     {263, u"Tysk"},
    {264, u"Græsk"},       {265, u"Engelsk"},   {266, u"Spansk"},    {267, u"Finsk"},     {268, u"Fransk"},
    {270, u"Ungarsk"},     {272, u"Italiensk"}, {275, u"Hollandsk"}, {276, u"Norsk"},     {277, u"Polsk"},
    {278, u"Portugisisk"}, {280, u"Rumænsk"},   {281, u"Russisk"},   {283, u"Slovakisk"}, {285, u"Svensk"},
    {286, u"Thai"},        {287, u"Tyrkisk"},
};
// Chosen for 0x0406. The names have 22 rows with none for 260, so id 260 runs through the whole
// scan and ends at the fallback, while 262 stops at the fourth row, "Dansk". Phrases 30 and 31 are
// the pair on and off: "Til" and "Fra" also mean "to" and "from" in Danish, so they make sense
// only beside a setting and must be changed together.
const UiTextTable kDanish = {
    "Danish",
    {
        u"Sprog",                                                              // 1
        u"Symboler",                                                           // 2
        u"Forrige",                                                            // 3
        u"Næste",                                                              // 4
        u"Mere",                                                               // 5
        u"Annuller",                                                           // 6
        u"Udført",                                                             // 7
        u"Tilføj ord?",                                                        // 8
        u"Tilføj mit ord:",                                                    // 9
        u"Om QWO",                                                             // 10
        u"Wordkeep",                                                           // 11
        u"Ingen match",                                                        // 12
        u"Ingen poster",                                                       // 13
        u"Menu",                                                               // 14
        u"Tilføj",                                                             // 15
        u"Rediger",                                                            // 16
        u"Slet",                                                               // 17
        u"Slet alle",                                                          // 18
        u"Afslut",                                                             // 19
        u"Tilføj/rediger ord:",                                                // 20
        u"Slet ALLE elementer i Wordkeep permanent?",                          // 21
        u"Indstillinger",                                                      // 22
        u"Stavekontrol",                                                       // 23
        u"Forudsigelse af næste ord",                                          // 24
        u"Automatisk tilføjelse",                                              // 25
        u"Automatisk erstatning",                                              // 26
        u"Ordfuldførelse",                                                     // 27
        u"Multitap-ordfuldførelse",                                            // 28
        u"Forudsigelse",                                                       // 29
        u"Til",                                                                // 30
        u"Fra",                                                                // 31
        u"QWO opretter en liste over forudsagte ord ud fra det, du skriver.",  // 32
        u"Indstillingerne findes i QWO-menuen, når QWO er aktiv.",             // 33
        u"QWO-indstillinger:",                                                 // 34
        u"Indstillinger for berøringsinput",                                   // 35
        u"Ordfuldførelse i QWO-tilstand",                                      // 36
        u"Ordfuldførelse i ABC-tilstand",                                      // 37
        u"Brugervejledning",                                                   // 38
    },
    kDanishNames,
    static_cast<int>(sizeof kDanishNames / sizeof kDanishNames[0]),
    u"Unknown",
};

// ---- German ----
const UiLanguageName kGermanNames[] = {
    {257, u"Arabisch"},       {259, u"Katalanisch"}, {261, u"Tschechisch"}, {262, u"Dänisch"},
    {263, u"Deutsch"},        {264, u"Griechisch"},  {265, u"Englisch"},    {266, u"Spanisch"},
    {267, u"Finnisch"},       {268, u"Französisch"}, {270, u"Ungarisch"},   {272, u"Italienisch"},
    {275, u"Niederländisch"}, {276, u"Norwegisch"},  {277, u"Polnisch"},    {278, u"Portugiesisch"},
    {280, u"Rumänisch"},      {281, u"Russisch"},    {283, u"Slowakisch"},  {285, u"Schwedisch"},
    {286, u"Thailändisch"},   {287, u"Türkisch"},
};
// Chosen for 0x0407 alone: Austrian 0x0C07 and Swiss 0x0807 differ in the upper bits and get
// English. Phrases 3 and 4 are worded as back and onward, "Zurück" and "Weiter", which suits
// moving between pages rather than naming a previous or next item. Compound words make some labels
// long and leave them no space to wrap at, such as phrase 27, "Wortvervollständigung". Id 263
// stops at the fifth of the 22 name rows, "Deutsch"; there is no row for 260.
const UiTextTable kGerman = {
    "German",
    {
        u"Sprache",                                                              // 1
        u"Symbole",                                                              // 2
        u"Zurück",                                                               // 3
        u"Weiter",                                                               // 4
        u"Mehr",                                                                 // 5
        u"Abbrechen",                                                            // 6
        u"Fertig",                                                               // 7
        u"Wort hinzufügen?",                                                     // 8
        u"Mein Wort hinzufügen:",                                                // 9
        u"Über QWO",                                                             // 10
        u"Wordkeep",                                                             // 11
        u"Keine Treffer",                                                        // 12
        u"Keine Einträge",                                                       // 13
        u"Menü",                                                                 // 14
        u"Hinzufügen",                                                           // 15
        u"Bearbeiten",                                                           // 16
        u"Löschen",                                                              // 17
        u"Alle löschen",                                                         // 18
        u"Beenden",                                                              // 19
        u"Wort hinzufügen/bearbeiten:",                                          // 20
        u"ALLE Einträge in Wordkeep endgültig löschen?",                         // 21
        u"Einstellungen",                                                        // 22
        u"Rechtschreibkorrektur",                                                // 23
        u"Nächstes Wort vorhersagen",                                            // 24
        u"Automatisch anhängen",                                                 // 25
        u"Automatisch ersetzen",                                                 // 26
        u"Wortvervollständigung",                                                // 27
        u"Multitap-Wortvervollständigung",                                       // 28
        u"Vorhersage",                                                           // 29
        u"Ein",                                                                  // 30
        u"Aus",                                                                  // 31
        u"QWO erstellt anhand Ihrer Eingabe eine Liste vorhergesagter Wörter.",  // 32
        u"Die Optionen finden Sie im QWO-Menü, wenn QWO aktiv ist.",             // 33
        u"QWO-Optionen:",                                                        // 34
        u"Einstellungen für Toucheingabe",                                       // 35
        u"Wortvervollständigung im QWO-Modus",                                   // 36
        u"Wortvervollständigung im ABC-Modus",                                   // 37
        u"Benutzerhandbuch",                                                     // 38
    },
    kGermanNames,
    static_cast<int>(sizeof kGermanNames / sizeof kGermanNames[0]),
    u"Unknown",
};

// ---- Greek ----
const UiLanguageName kGreekNames[] = {
    {257, u"Αραβικά"},   {259, u"Καταλανικά"},  {260, u"Πινγίν"},    {261, u"Τσεχικά"},   {262, u"Δανικά"},
    {263, u"Γερμανικά"}, {264, u"Ελληνικά"},    {265, u"Αγγλικά"},   {266, u"Ισπανικά"},  {267, u"Φινλανδικά"},
    {268, u"Γαλλικά"},   {270, u"Ουγγρικά"},    {272, u"Ιταλικά"},   {275, u"Ολλανδικά"}, {276, u"Νορβηγικά"},
    {277, u"Πολωνικά"},  {278, u"Πορτογαλικά"}, {280, u"Ρουμανικά"}, {281, u"Ρωσικά"},    {283, u"Σλοβακικά"},
    {285, u"Σουηδικά"},  {286, u"Ταϊλανδικά"},  {287, u"Τουρκικά"},
};
// Chosen for 0x0408. Phrases 8 and 21 are questions and end in a semicolon, because that is the
// Greek question mark; turning it into "?" would be wrong for Greek readers. The same two phrases
// end in "?" in the English table, so code cannot tell a question by its last character. The names
// have 23 rows, with 260 spelled in Greek letters; id 264 stops at the seventh row, "Ελληνικά".
const UiTextTable kGreek = {
    "Greek",
    {
        u"Γλώσσα",                                                                              // 1
        u"Σύμβολα",                                                                             // 2
        u"Προηγούμενο",                                                                         // 3
        u"Επόμενο",                                                                             // 4
        u"Περισσότερα",                                                                         // 5
        u"Άκυρο",                                                                               // 6
        u"Τέλος",                                                                               // 7
        u"Προσθήκη λέξης;",                                                                     // 8
        u"Προσθήκη της λέξης μου:",                                                             // 9
        u"Πληροφορίες για το QWO",                                                              // 10
        u"Wordkeep",                                                                            // 11
        u"Δεν βρέθηκαν αντιστοιχίες",                                                           // 12
        u"Δεν υπάρχουν καταχωρήσεις",                                                           // 13
        u"Μενού",                                                                               // 14
        u"Προσθήκη",                                                                            // 15
        u"Επεξεργασία",                                                                         // 16
        u"Διαγραφή",                                                                            // 17
        u"Διαγραφή όλων",                                                                       // 18
        u"Έξοδος",                                                                              // 19
        u"Προσθήκη/επεξεργασία λέξης:",                                                         // 20
        u"Οριστική διαγραφή ΟΛΩΝ των στοιχείων του Wordkeep;",                                  // 21
        u"Ρυθμίσεις",                                                                           // 22
        u"Διόρθωση ορθογραφίας",                                                                // 23
        u"Πρόβλεψη επόμενης λέξης",                                                             // 24
        u"Αυτόματη προσάρτηση",                                                                 // 25
        u"Αυτόματη αντικατάσταση",                                                              // 26
        u"Συμπλήρωση λέξεων",                                                                   // 27
        u"Συμπλήρωση λέξεων πολλαπλού πατήματος",                                               // 28
        u"Πρόβλεψη",                                                                            // 29
        u"Ενεργό",                                                                              // 30
        u"Ανενεργό",                                                                            // 31
        u"Το QWO θα δημιουργήσει μια λίστα προβλεπόμενων λέξεων με βάση ό,τι πληκτρολογείτε.",  // 32
        u"Οι επιλογές είναι διαθέσιμες στο μενού QWO όταν το QWO είναι ενεργό.",                // 33
        u"Επιλογές QWO:",                                                                       // 34
        u"Ρυθμίσεις εισαγωγής αφής",                                                            // 35
        u"Συμπλήρωση λέξεων σε λειτουργία QWO",                                                 // 36
        u"Συμπλήρωση λέξεων σε λειτουργία ABC",                                                 // 37
        u"Οδηγός χρήσης",                                                                       // 38
    },
    kGreekNames,
    static_cast<int>(sizeof kGreekNames / sizeof kGreekNames[0]),
    u"Unknown",
};

// ---- Spanish ----
const UiLanguageName kSpanishNames[] = {
    {257, u"Árabe"},     {259, u"Catalán"},  {261, u"Checo"},      {262, u"Danés"},    {263, u"Alemán"},
    {264, u"Griego"},    {265, u"Inglés"},   {266, u"Español"},    {267, u"Finés"},    {268, u"Francés"},
    {270, u"Húngaro"},   {272, u"Italiano"}, {275, u"Neerlandés"}, {276, u"Noruego"},  {277, u"Polaco"},
    {278, u"Portugués"}, {280, u"Rumano"},   {281, u"Ruso"},       {283, u"Eslovaco"}, {285, u"Sueco"},
    {286, u"Tailandés"}, {287, u"Turco"},
};
// Shared by three rows of kByLanguage, 0x040A, 0x080A and 0x0C0A, so one wording has to suit
// readers in Spain and in Mexico. A Spanish LANGID outside these three, such as 0x2C0A, gets
// English. Questions carry the opening mark as well as the closing one, as in phrases 8 and 21; an
// edit has to keep both. Id 266 stops at the eighth of the 22 name rows, "Español"; id 260 has no
// row and gives the fallback.
const UiTextTable kSpanish = {
    "Spanish",
    {
        u"Idioma",                                                                 // 1
        u"Símbolos",                                                               // 2
        u"Anterior",                                                               // 3
        u"Siguiente",                                                              // 4
        u"Más",                                                                    // 5
        u"Cancelar",                                                               // 6
        u"Listo",                                                                  // 7
        u"¿Agregar palabra?",                                                      // 8
        u"Agregar mi palabra:",                                                    // 9
        u"Acerca de QWO",                                                          // 10
        u"Wordkeep",                                                               // 11
        u"Sin coincidencias",                                                      // 12
        u"Sin entradas",                                                           // 13
        u"Menú",                                                                   // 14
        u"Agregar",                                                                // 15
        u"Editar",                                                                 // 16
        u"Eliminar",                                                               // 17
        u"Eliminar todo",                                                          // 18
        u"Salir",                                                                  // 19
        u"Agregar/editar palabra:",                                                // 20
        u"¿Eliminar permanentemente TODOS los elementos de Wordkeep?",             // 21
        u"Configuración",                                                          // 22
        u"Corrección ortográfica",                                                 // 23
        u"Predicción de la siguiente palabra",                                     // 24
        u"Agregar automáticamente",                                                // 25
        u"Sustitución automática",                                                 // 26
        u"Completar palabras",                                                     // 27
        u"Completar palabras con multitoque",                                      // 28
        u"Predicción",                                                             // 29
        u"Activado",                                                               // 30
        u"Desactivado",                                                            // 31
        u"QWO creará una lista de palabras previstas según lo que escriba.",       // 32
        u"Las opciones están disponibles en el menú QWO cuando QWO está activo.",  // 33
        u"Opciones de QWO:",                                                       // 34
        u"Configuración de entrada táctil",                                        // 35
        u"Completar palabras en modo QWO",                                         // 36
        u"Completar palabras en modo ABC",                                         // 37
        u"Guía del usuario",                                                       // 38
    },
    kSpanishNames,
    static_cast<int>(sizeof kSpanishNames / sizeof kSpanishNames[0]),
    u"Unknown",
};

// ---- Finnish ----
const UiLanguageName kFinnishNames[] = {
    {257, u"Arabia"},    {259, u"Katalaani"}, {261, u"Tšekki"},   {262, u"Tanska"},   {263, u"Saksa"},
    {264, u"Kreikka"},   {265, u"Englanti"},  {266, u"Espanja"},  {267, u"Suomi"},    {268, u"Ranska"},
    {270, u"Unkari"},    {272, u"Italia"},    {275, u"Hollanti"}, {276, u"Norja"},    {277, u"Puola"},
    {278, u"Portugali"}, {280, u"Romania"},   {281, u"Venäjä"},   {283, u"Slovakki"}, {285, u"Ruotsi"},
    {286, u"Thai"},      {287, u"Turkki"},
};
// Chosen for 0x040B. Finnish puts case endings on names: phrase 10 joins the ending to the name
// with a colon, and phrase 21 adds it straight to the name of phrase 11. A name changed by plain
// search and replace would therefore need its endings looked at again, and the sentence cannot be
// assembled from a name and a fixed remainder. Phrase 31 is the negated phrase 30, "Ei käytössä"
// against "Käytössä". Id 267 stops at the ninth of the 22 name rows, "Suomi".
const UiTextTable kFinnish = {
    "Finnish",
    {
        u"Kieli",                                                            // 1
        u"Symbolit",                                                         // 2
        u"Edellinen",                                                        // 3
        u"Seuraava",                                                         // 4
        u"Enemmän",                                                          // 5
        u"Peruuta",                                                          // 6
        u"Valmis",                                                           // 7
        u"Lisätäänkö sana?",                                                 // 8
        u"Lisää oma sana:",                                                  // 9
        u"Tietoja QWO:sta",                                                  // 10
        u"Wordkeep",                                                         // 11
        u"Ei osumia",                                                        // 12
        u"Ei merkintöjä",                                                    // 13
        u"Valikko",                                                          // 14
        u"Lisää",                                                            // 15
        u"Muokkaa",                                                          // 16
        u"Poista",                                                           // 17
        u"Poista kaikki",                                                    // 18
        u"Lopeta",                                                           // 19
        u"Lisää/muokkaa sanaa:",                                             // 20
        u"Poistetaanko KAIKKI Wordkeepin kohteet pysyvästi?",                // 21
        u"Asetukset",                                                        // 22
        u"Oikeinkirjoituksen korjaus",                                       // 23
        u"Seuraavan sanan ennustus",                                         // 24
        u"Automaattinen lisäys",                                             // 25
        u"Automaattinen korvaus",                                            // 26
        u"Sanan täydennys",                                                  // 27
        u"Sanan täydennys monipainalluksella",                               // 28
        u"Ennustus",                                                         // 29
        u"Käytössä",                                                         // 30
        u"Ei käytössä",                                                      // 31
        u"QWO luo syötteesi perusteella luettelon ennustetuista sanoista.",  // 32
        u"Asetukset ovat QWO-valikossa, kun QWO on käytössä.",               // 33
        u"QWO-asetukset:",                                                   // 34
        u"Kosketussyötön asetukset",                                         // 35
        u"Sanan täydennys QWO-tilassa",                                      // 36
        u"Sanan täydennys ABC-tilassa",                                      // 37
        u"Käyttöopas",                                                       // 38
    },
    kFinnishNames,
    static_cast<int>(sizeof kFinnishNames / sizeof kFinnishNames[0]),
    u"Unknown",
};

// ---- French ----
const UiLanguageName kFrenchNames[] = {
    {257, u"Arabe"},     {259, u"Catalan"}, {261, u"Tchèque"},     {262, u"Danois"},    {263, u"Allemand"},
    {264, u"Grec"},      {265, u"Anglais"}, {266, u"Espagnol"},    {267, u"Finnois"},   {268, u"Français"},
    {270, u"Hongrois"},  {272, u"Italien"}, {275, u"Néerlandais"}, {276, u"Norvégien"}, {277, u"Polonais"},
    {278, u"Portugais"}, {280, u"Roumain"}, {281, u"Russe"},       {283, u"Slovaque"},  {285, u"Suédois"},
    {286, u"Thaï"},      {287, u"Turc"},
};
// Chosen for 0x040C; Canadian 0x0C0C is not listed and gets English. French sets a space before a
// question mark and a colon, as in phrases 8, 9, 20, 21 and 34, so that space belongs to the text
// and must not be trimmed as a slip. French writes language names in lower case inside a sentence;
// here they start with a capital, which fits entries that stand alone in a list. Id 268 stops at
// the tenth of the 22 name rows, "Français".
const UiTextTable kFrench = {
    "French",
    {
        u"Langue",                                                                // 1
        u"Symboles",                                                              // 2
        u"Précédent",                                                             // 3
        u"Suivant",                                                               // 4
        u"Plus",                                                                  // 5
        u"Annuler",                                                               // 6
        u"Terminé",                                                               // 7
        u"Ajouter le mot ?",                                                      // 8
        u"Ajouter mon mot :",                                                     // 9
        u"À propos de QWO",                                                       // 10
        u"Wordkeep",                                                              // 11
        u"Aucune correspondance",                                                 // 12
        u"Aucune entrée",                                                         // 13
        u"Menu",                                                                  // 14
        u"Ajouter",                                                               // 15
        u"Modifier",                                                              // 16
        u"Supprimer",                                                             // 17
        u"Tout supprimer",                                                        // 18
        u"Quitter",                                                               // 19
        u"Ajouter/modifier le mot :",                                             // 20
        u"Supprimer définitivement TOUS les éléments de Wordkeep ?",              // 21
        u"Paramètres",                                                            // 22
        u"Correction orthographique",                                             // 23
        u"Prédiction du mot suivant",                                             // 24
        u"Ajout automatique",                                                     // 25
        u"Substitution automatique",                                              // 26
        u"Complétion des mots",                                                   // 27
        u"Complétion des mots en multitap",                                       // 28
        u"Prédiction",                                                            // 29
        u"Activé",                                                                // 30
        u"Désactivé",                                                             // 31
        u"QWO crée une liste de mots prédits à partir de votre saisie.",          // 32
        u"Les options sont disponibles dans le menu QWO lorsque QWO est actif.",  // 33
        u"Options QWO :",                                                         // 34
        u"Paramètres de saisie tactile",                                          // 35
        u"Complétion des mots en mode QWO",                                       // 36
        u"Complétion des mots en mode ABC",                                       // 37
        u"Guide de l'utilisateur",                                                // 38
    },
    kFrenchNames,
    static_cast<int>(sizeof kFrenchNames / sizeof kFrenchNames[0]),
    u"Unknown",
};

// ---- Hungarian ----
const UiLanguageName kHungarianNames[] = {
    {261, u"Cseh"},    {262, u"Dán"},     {263, u"Német"},   {264, u"Görög"},    {265, u"Angol"},
    {266, u"Spanyol"}, {267, u"Finn"},    {268, u"Francia"}, {270, u"Magyar"},   {272, u"Olasz"},
    {275, u"Holland"}, {276, u"Norvég"},  {277, u"Lengyel"}, {278, u"Portugál"}, {280, u"Román"},
    {281, u"Orosz"},   {283, u"Szlovák"}, {285, u"Svéd"},    {286, u"Thai"},     {287, u"Török"},
};
// Chosen for 0x040E. This names array is the shortest, with 20 rows: it starts at 261, so ids 257,
// 259 and 260 go through the whole scan and return the fallback. Since rows are missing at the
// front, a row's index differs from that in the other tables: id 270 is the ninth row here and the
// eleventh in the German one. Names therefore have to be found by id and never by index. Phrase 28
// takes 36 characters where the English one takes 24, so a width measured on the English text does
// not fit.
const UiTextTable kHungarian = {
    "Hungarian",
    {
        u"Nyelv",                                                        // 1
        u"Szimbólumok",                                                  // 2
        u"Előző",                                                        // 3
        u"Következő",                                                    // 4
        u"Továbbiak",                                                    // 5
        u"Mégse",                                                        // 6
        u"Kész",                                                         // 7
        u"Hozzáadja a szót?",                                            // 8
        u"Saját szó hozzáadása:",                                        // 9
        u"A QWO névjegye",                                               // 10
        u"Wordkeep",                                                     // 11
        u"Nincs találat",                                                // 12
        u"Nincsenek bejegyzések",                                        // 13
        u"Menü",                                                         // 14
        u"Hozzáadás",                                                    // 15
        u"Szerkesztés",                                                  // 16
        u"Törlés",                                                       // 17
        u"Összes törlése",                                               // 18
        u"Kilépés",                                                      // 19
        u"Szó hozzáadása/szerkesztése:",                                 // 20
        u"Véglegesen törli a Wordkeep ÖSSZES elemét?",                   // 21
        u"Beállítások",                                                  // 22
        u"Helyesírás-javítás",                                           // 23
        u"Következő szó előrejelzése",                                   // 24
        u"Automatikus hozzáfűzés",                                       // 25
        u"Automatikus helyettesítés",                                    // 26
        u"Szókiegészítés",                                               // 27
        u"Szókiegészítés többszöri lenyomással",                         // 28
        u"Előrejelzés",                                                  // 29
        u"Be",                                                           // 30
        u"Ki",                                                           // 31
        u"A QWO a bevitel alapján listát készít a várható szavakról.",   // 32
        u"A beállítások a QWO menüben érhetők el, amikor a QWO aktív.",  // 33
        u"QWO-beállítások:",                                             // 34
        u"Érintéses bevitel beállításai",                                // 35
        u"Szókiegészítés QWO módban",                                    // 36
        u"Szókiegészítés ABC módban",                                    // 37
        u"Felhasználói útmutató",                                        // 38
    },
    kHungarianNames,
    static_cast<int>(sizeof kHungarianNames / sizeof kHungarianNames[0]),
    u"Unknown",
};

// ---- Italian ----
const UiLanguageName kItalianNames[] = {
    {257, u"Arabo"},       {259, u"Catalano"}, {261, u"Ceco"},     {262, u"Danese"},     {263, u"Tedesco"},
    {264, u"Greco"},       {265, u"Inglese"},  {266, u"Spagnolo"}, {267, u"Finlandese"}, {268, u"Francese"},
    {270, u"Ungherese"},   {272, u"Italiano"}, {275, u"Olandese"}, {276, u"Norvegese"},  {277, u"Polacco"},
    {278, u"Portoghese"},  {280, u"Rumeno"},   {281, u"Russo"},    {283, u"Slovacco"},   {285, u"Svedese"},
    {286, u"Thailandese"}, {287, u"Turco"},
};
// Chosen for 0x0410; Swiss Italian 0x0810 gets English. Buttons and questions use different verb
// forms: phrase 15 is "Aggiungi" and phrase 17 "Elimina", while the questions 8 and 21 start with
// "Aggiungere" and "Eliminare". A question can therefore not be put together from a button text,
// which is why each is a phrase of its own. Phrase 7, "Fine", is the Italian for end. Id 272 stops
// at the twelfth of the 22 name rows, "Italiano".
const UiTextTable kItalian = {
    "Italian",
    {
        u"Lingua",                                                              // 1
        u"Simboli",                                                             // 2
        u"Precedente",                                                          // 3
        u"Successivo",                                                          // 4
        u"Altro",                                                               // 5
        u"Annulla",                                                             // 6
        u"Fine",                                                                // 7
        u"Aggiungere la parola?",                                               // 8
        u"Aggiungi la mia parola:",                                             // 9
        u"Informazioni su QWO",                                                 // 10
        u"Wordkeep",                                                            // 11
        u"Nessuna corrispondenza",                                              // 12
        u"Nessuna voce",                                                        // 13
        u"Menu",                                                                // 14
        u"Aggiungi",                                                            // 15
        u"Modifica",                                                            // 16
        u"Elimina",                                                             // 17
        u"Elimina tutto",                                                       // 18
        u"Esci",                                                                // 19
        u"Aggiungi/modifica parola:",                                           // 20
        u"Eliminare definitivamente TUTTE le voci di Wordkeep?",                // 21
        u"Impostazioni",                                                        // 22
        u"Correzione ortografica",                                              // 23
        u"Previsione della parola successiva",                                  // 24
        u"Aggiunta automatica",                                                 // 25
        u"Sostituzione automatica",                                             // 26
        u"Completamento parole",                                                // 27
        u"Completamento parole multitap",                                       // 28
        u"Previsione",                                                          // 29
        u"Attivato",                                                            // 30
        u"Disattivato",                                                         // 31
        u"QWO creerà un elenco di parole previste in base al testo inserito.",  // 32
        u"Le opzioni sono disponibili nel menu QWO quando QWO è attivo.",       // 33
        u"Opzioni QWO:",                                                        // 34
        u"Impostazioni input tattile",                                          // 35
        u"Completamento parole in modalità QWO",                                // 36
        u"Completamento parole in modalità ABC",                                // 37
        u"Guida per l'utente",                                                  // 38
    },
    kItalianNames,
    static_cast<int>(sizeof kItalianNames / sizeof kItalianNames[0]),
    u"Unknown",
};

// ---- Dutch ----
const UiLanguageName kDutchNames[] = {
    {257, u"Arabisch"},  {259, u"Catalaans"}, {261, u"Tsjechisch"}, {262, u"Deens"},    {263, u"Duits"},
    {264, u"Grieks"},    {265, u"Engels"},    {266, u"Spaans"},     {267, u"Fins"},     {268, u"Frans"},
    {270, u"Hongaars"},  {272, u"Italiaans"}, {275, u"Nederlands"}, {276, u"Noors"},    {277, u"Pools"},
    {278, u"Portugees"}, {280, u"Roemeens"},  {281, u"Russisch"},   {283, u"Slowaaks"}, {285, u"Zweeds"},
    {286, u"Thai"},      {287, u"Turks"},
};
// Chosen for 0x0413; Belgian 0x0813 gets English. Id 275 stops at the thirteenth of the 22 name
// rows, "Nederlands". The same id reads "Dutch" in the English table and "Hollandsk" in the Danish
// one, so a language has to be kept and compared by its id; its text changes with the table in
// use. Phrases 14 and 11 are spelled as in English, so equal text in two tables does not mean that
// a translation was left out.
const UiTextTable kDutch = {
    "Dutch",
    {
        u"Taal",                                                                // 1
        u"Symbolen",                                                            // 2
        u"Vorige",                                                              // 3
        u"Volgende",                                                            // 4
        u"Meer",                                                                // 5
        u"Annuleren",                                                           // 6
        u"Gereed",                                                              // 7
        u"Woord toevoegen?",                                                    // 8
        u"Mijn woord toevoegen:",                                               // 9
        u"Over QWO",                                                            // 10
        u"Wordkeep",                                                            // 11
        u"Geen overeenkomsten",                                                 // 12
        u"Geen items",                                                          // 13
        u"Menu",                                                                // 14
        u"Toevoegen",                                                           // 15
        u"Bewerken",                                                            // 16
        u"Verwijderen",                                                         // 17
        u"Alles verwijderen",                                                   // 18
        u"Afsluiten",                                                           // 19
        u"Woord toevoegen/bewerken:",                                           // 20
        u"ALLE items in Wordkeep definitief verwijderen?",                      // 21
        u"Instellingen",                                                        // 22
        u"Spellingcorrectie",                                                   // 23
        u"Volgend woord voorspellen",                                           // 24
        u"Automatisch toevoegen",                                               // 25
        u"Automatisch vervangen",                                               // 26
        u"Woordaanvulling",                                                     // 27
        u"Multitap-woordaanvulling",                                            // 28
        u"Voorspelling",                                                        // 29
        u"Aan",                                                                 // 30
        u"Uit",                                                                 // 31
        u"QWO maakt op basis van uw invoer een lijst met voorspelde woorden.",  // 32
        u"De opties staan in het QWO-menu wanneer QWO actief is.",              // 33
        u"QWO-opties:",                                                         // 34
        u"Instellingen voor aanraakinvoer",                                     // 35
        u"Woordaanvulling in QWO-modus",                                        // 36
        u"Woordaanvulling in ABC-modus",                                        // 37
        u"Gebruikershandleiding",                                               // 38
    },
    kDutchNames,
    static_cast<int>(sizeof kDutchNames / sizeof kDutchNames[0]),
    u"Unknown",
};

// ---- Norwegian ----
const UiLanguageName kNorwegianNames[] = {
    {257, u"Arabisk"},     {259, u"Katalansk"}, {261, u"Tsjekkisk"},   {262, u"Dansk"},     {263, u"Tysk"},
    {264, u"Gresk"},       {265, u"Engelsk"},   {266, u"Spansk"},      {267, u"Finsk"},     {268, u"Fransk"},
    {270, u"Ungarsk"},     {272, u"Italiensk"}, {275, u"Nederlandsk"}, {276, u"Norsk"},     {277, u"Polsk"},
    {278, u"Portugisisk"}, {280, u"Rumensk"},   {281, u"Russisk"},     {283, u"Slovakisk"}, {285, u"Svensk"},
    {286, u"Thai"},        {287, u"Tyrkisk"},
};
// Chosen for 0x0414 alone; the other written form of Norwegian, 0x0814, gets English. The buttons
// use the imperative, "Legg til" and "Slett", and the questions the infinitive, "Legge til ord?"
// and "Slette ALLE", so the missing or added "e" is no typing slip. Phrase 20 has spaces around
// its slash because "Legg til" is two words and the slash would otherwise seem to join "til" and
// "rediger" alone. Id 276 stops at the fourteenth of the 22 name rows, "Norsk".
const UiTextTable kNorwegian = {
    "Norwegian",
    {
        u"Språk",                                                             // 1
        u"Symboler",                                                          // 2
        u"Forrige",                                                           // 3
        u"Neste",                                                             // 4
        u"Mer",                                                               // 5
        u"Avbryt",                                                            // 6
        u"Ferdig",                                                            // 7
        u"Legge til ord?",                                                    // 8
        u"Legg til mitt ord:",                                                // 9
        u"Om QWO",                                                            // 10
        u"Wordkeep",                                                          // 11
        u"Ingen treff",                                                       // 12
        u"Ingen oppføringer",                                                 // 13
        u"Meny",                                                              // 14
        u"Legg til",                                                          // 15
        u"Rediger",                                                           // 16
        u"Slett",                                                             // 17
        u"Slett alle",                                                        // 18
        u"Avslutt",                                                           // 19
        u"Legg til / rediger ord:",                                           // 20
        u"Slette ALLE elementer i Wordkeep permanent?",                       // 21
        u"Innstillinger",                                                     // 22
        u"Stavekontroll",                                                     // 23
        u"Forslag til neste ord",                                             // 24
        u"Legg til automatisk",                                               // 25
        u"Automatisk erstatning",                                             // 26
        u"Ordfullføring",                                                     // 27
        u"Multitap-ordfullføring",                                            // 28
        u"Ordforslag",                                                        // 29
        u"På",                                                                // 30
        u"Av",                                                                // 31
        u"QWO lager en liste over foreslåtte ord basert på det du skriver.",  // 32
        u"Alternativene finnes i QWO-menyen når QWO er aktiv.",               // 33
        u"QWO-alternativer:",                                                 // 34
        u"Innstillinger for berøringsinndata",                                // 35
        u"Ordfullføring i QWO-modus",                                         // 36
        u"Ordfullføring i ABC-modus",                                         // 37
        u"Brukerhåndbok",                                                     // 38
    },
    kNorwegianNames,
    static_cast<int>(sizeof kNorwegianNames / sizeof kNorwegianNames[0]),
    u"Unknown",
};

// ---- Polish ----
const UiLanguageName kPolishNames[] = {
    {257, u"Arabski"},   {259, u"Kataloński"},  {260, u"Pinyin"},    {261, u"Czeski"},       {262, u"Duński"},
    {263, u"Niemiecki"}, {264, u"Grecki"},      {265, u"Angielski"}, {266, u"Hiszpański"},   {267, u"Fiński"},
    {268, u"Francuski"}, {270, u"Węgierski"},   {272, u"Włoski"},    {275, u"Niderlandzki"}, {276, u"Norweski"},
    {277, u"Polski"},    {278, u"Portugalski"}, {280, u"Rumuński"},  {281, u"Rosyjski"},     {283, u"Słowacki"},
    {285, u"Szwedzki"},  {286, u"Tajski"},      {287, u"Turecki"},
};
// Chosen for 0x0415. The language names are adjectives in the masculine form, agreeing with
// "Język" in phrase 1, so a new row has to take the same form; "Pinyin" under 260 is the
// exception, being a noun. Phrases 30 and 31 are abbreviations, and their full stops belong to
// them. As in Italian, the questions 8 and 21 use the infinitive, "Dodać" and "usunąć", against
// "Dodaj" and "Usuń" on the buttons. Id 277 stops at the sixteenth of the 23 name rows, "Polski".
const UiTextTable kPolish = {
    "Polish",
    {
        u"Język",                                                                     // 1
        u"Symbole",                                                                   // 2
        u"Poprzedni",                                                                 // 3
        u"Następny",                                                                  // 4
        u"Więcej",                                                                    // 5
        u"Anuluj",                                                                    // 6
        u"Gotowe",                                                                    // 7
        u"Dodać słowo?",                                                              // 8
        u"Dodaj moje słowo:",                                                         // 9
        u"O programie QWO",                                                           // 10
        u"Wordkeep",                                                                  // 11
        u"Brak dopasowań",                                                            // 12
        u"Brak pozycji",                                                              // 13
        u"Menu",                                                                      // 14
        u"Dodaj",                                                                     // 15
        u"Edytuj",                                                                    // 16
        u"Usuń",                                                                      // 17
        u"Usuń wszystko",                                                             // 18
        u"Zakończ",                                                                   // 19
        u"Dodaj/edytuj słowo:",                                                       // 20
        u"Trwale usunąć WSZYSTKIE pozycje w Wordkeep?",                               // 21
        u"Ustawienia",                                                                // 22
        u"Korekta pisowni",                                                           // 23
        u"Przewidywanie następnego słowa",                                            // 24
        u"Automatyczne dołączanie",                                                   // 25
        u"Automatyczne zastępowanie",                                                 // 26
        u"Uzupełnianie słów",                                                         // 27
        u"Uzupełnianie słów w trybie multitap",                                       // 28
        u"Przewidywanie",                                                             // 29
        u"Wł.",                                                                       // 30
        u"Wył.",                                                                      // 31
        u"QWO utworzy listę przewidywanych słów na podstawie wprowadzanego tekstu.",  // 32
        u"Opcje są dostępne w menu QWO, gdy QWO jest aktywny.",                       // 33
        u"Opcje QWO:",                                                                // 34
        u"Ustawienia wprowadzania dotykowego",                                        // 35
        u"Uzupełnianie słów w trybie QWO",                                            // 36
        u"Uzupełnianie słów w trybie ABC",                                            // 37
        u"Podręcznik użytkownika",                                                    // 38
    },
    kPolishNames,
    static_cast<int>(sizeof kPolishNames / sizeof kPolishNames[0]),
    u"Unknown",
};

// ---- Portuguese ----
const UiLanguageName kPortugueseNames[] = {
    {257, u"Árabe"},     {259, u"Catalão"},  {261, u"Tcheco"},   {262, u"Dinamarquês"}, {263, u"Alemão"},
    {264, u"Grego"},     {265, u"Inglês"},   {266, u"Espanhol"}, {267, u"Finlandês"},   {268, u"Francês"},
    {270, u"Húngaro"},   {272, u"Italiano"}, {275, u"Holandês"}, {276, u"Norueguês"},   {277, u"Polonês"},
    {278, u"Português"}, {280, u"Romeno"},   {281, u"Russo"},    {283, u"Eslovaco"},    {285, u"Sueco"},
    {286, u"Tailandês"}, {287, u"Turco"},
};
// Shared by 0x0416, Brazil, and 0x0816, Portugal. The wording follows Brazilian use, as in
// "Excluir" for phrase 17 and "Tcheco" for id 261, and readers in Portugal see the same strings.
// Giving them their own wording would take a second table and a changed pointer in the 0x0816 row;
// the lookup itself could stay as it is. Id 278 stops at the sixteenth of the 22 name rows,
// "Português"; id 260 has no row and returns the fallback.
const UiTextTable kPortuguese = {
    "Portuguese",
    {
        u"Idioma",                                                                      // 1
        u"Símbolos",                                                                    // 2
        u"Anterior",                                                                    // 3
        u"Próximo",                                                                     // 4
        u"Mais",                                                                        // 5
        u"Cancelar",                                                                    // 6
        u"Concluído",                                                                   // 7
        u"Adicionar palavra?",                                                          // 8
        u"Adicionar minha palavra:",                                                    // 9
        u"Sobre o QWO",                                                                 // 10
        u"Wordkeep",                                                                    // 11
        u"Nenhuma correspondência",                                                     // 12
        u"Nenhuma entrada",                                                             // 13
        u"Menu",                                                                        // 14
        u"Adicionar",                                                                   // 15
        u"Editar",                                                                      // 16
        u"Excluir",                                                                     // 17
        u"Excluir tudo",                                                                // 18
        u"Sair",                                                                        // 19
        u"Adicionar/editar palavra:",                                                   // 20
        u"Excluir permanentemente TODOS os itens do Wordkeep?",                         // 21
        u"Configurações",                                                               // 22
        u"Correção ortográfica",                                                        // 23
        u"Previsão da próxima palavra",                                                 // 24
        u"Acrescentar automaticamente",                                                 // 25
        u"Substituição automática",                                                     // 26
        u"Conclusão de palavras",                                                       // 27
        u"Conclusão de palavras multitoque",                                            // 28
        u"Previsão",                                                                    // 29
        u"Ativado",                                                                     // 30
        u"Desativado",                                                                  // 31
        u"O QWO criará uma lista de palavras previstas com base no que você digitar.",  // 32
        u"As opções estão disponíveis no menu QWO quando o QWO está ativo.",            // 33
        u"Opções do QWO:",                                                              // 34
        u"Configurações de entrada por toque",                                          // 35
        u"Conclusão de palavras no modo QWO",                                           // 36
        u"Conclusão de palavras no modo ABC",                                           // 37
        u"Guia do usuário",                                                             // 38
    },
    kPortugueseNames,
    static_cast<int>(sizeof kPortugueseNames / sizeof kPortugueseNames[0]),
    u"Unknown",
};

// ---- Romanian ----
const UiLanguageName kRomanianNames[] = {
    {257, u"Arabă"},    {259, u"Catalană"},    {260, u"Pinyin"},   {261, u"Cehă"},        {262, u"Daneză"},
    {263, u"Germană"},  {264, u"Greacă"},      {265, u"Engleză"},  {266, u"Spaniolă"},    {267, u"Finlandeză"},
    {268, u"Franceză"}, {270, u"Maghiară"},    {272, u"Italiană"}, {275, u"Neerlandeză"}, {276, u"Norvegiană"},
    {277, u"Poloneză"}, {278, u"Portugheză"},  {280, u"Română"},   {281, u"Rusă"},        {283, u"Slovacă"},
    {285, u"Suedeză"},  {286, u"Thailandeză"}, {287, u"Turcă"},
};
// Chosen for 0x0418; 0x0818, Romanian in Moldova, gets English. The buttons are verbal nouns,
// "Adăugare", "Editare", "Ștergere", whereas the questions 8 and 21 address the reader politely,
// "Adăugați" and "Ștergeți". New buttons and new questions should each follow their own pattern.
// Id 280 stops at the eighteenth of the 23 name rows, "Română"; with 260 present, that is one row
// later than in a table without it.
const UiTextTable kRomanian = {
    "Romanian",
    {
        u"Limbă",                                                                 // 1
        u"Simboluri",                                                             // 2
        u"Anterior",                                                              // 3
        u"Următor",                                                               // 4
        u"Mai mult",                                                              // 5
        u"Anulare",                                                               // 6
        u"Gata",                                                                  // 7
        u"Adăugați cuvântul?",                                                    // 8
        u"Adăugați cuvântul meu:",                                                // 9
        u"Despre QWO",                                                            // 10
        u"Wordkeep",                                                              // 11
        u"Nicio potrivire",                                                       // 12
        u"Nicio intrare",                                                         // 13
        u"Meniu",                                                                 // 14
        u"Adăugare",                                                              // 15
        u"Editare",                                                               // 16
        u"Ștergere",                                                              // 17
        u"Ștergere totală",                                                       // 18
        u"Ieșire",                                                                // 19
        u"Adăugare/editare cuvânt:",                                              // 20
        u"Ștergeți definitiv TOATE elementele din Wordkeep?",                     // 21
        u"Setări",                                                                // 22
        u"Corectare ortografică",                                                 // 23
        u"Predicția cuvântului următor",                                          // 24
        u"Adăugare automată",                                                     // 25
        u"Înlocuire automată",                                                    // 26
        u"Completare cuvinte",                                                    // 27
        u"Completare cuvinte multitap",                                           // 28
        u"Predicție",                                                             // 29
        u"Activat",                                                               // 30
        u"Dezactivat",                                                            // 31
        u"QWO va crea o listă de cuvinte anticipate pe baza textului introdus.",  // 32
        u"Opțiunile sunt disponibile în meniul QWO când QWO este activ.",         // 33
        u"Opțiuni QWO:",                                                          // 34
        u"Setări introducere tactilă",                                            // 35
        u"Completare cuvinte în modul QWO",                                       // 36
        u"Completare cuvinte în modul ABC",                                       // 37
        u"Ghidul utilizatorului",                                                 // 38
    },
    kRomanianNames,
    static_cast<int>(sizeof kRomanianNames / sizeof kRomanianNames[0]),
    u"Unknown",
};

// ---- Russian ----
const UiLanguageName kRussianNames[] = {
    {257, u"Арабский"},      {259, u"Каталанский"}, {261, u"Чешский"},    {262, u"Датский"},
    {263, u"Немецкий"},      {264, u"Греческий"},   {265, u"Английский"}, {266, u"Испанский"},
    {267, u"Финский"},       {268, u"Французский"}, {270, u"Венгерский"}, {272, u"Итальянский"},
    {275, u"Нидерландский"}, {276, u"Норвежский"},  {277, u"Польский"},   {278, u"Португальский"},
    {280, u"Румынский"},     {281, u"Русский"},     {283, u"Словацкий"},  {285, u"Шведский"},
    {286, u"Тайский"},       {287, u"Турецкий"},
};
// Chosen for 0x0419. The language names are masculine adjectives that agree with "Язык" in phrase
// 1, so a new row needs that form to read well beside the others. Phrases 30 and 31 are
// abbreviations whose full stops belong to the text. Phrases 5 and 9 are written with ё, which is
// a different character from е: a search for either spelling misses the other. Id 281 stops at the
// eighteenth of the 22 name rows, "Русский", and id 260 gives the fallback.
const UiTextTable kRussian = {
    "Russian",
    {
        u"Язык",                                                             // 1
        u"Символы",                                                          // 2
        u"Назад",                                                            // 3
        u"Далее",                                                            // 4
        u"Ещё",                                                              // 5
        u"Отмена",                                                           // 6
        u"Готово",                                                           // 7
        u"Добавить слово?",                                                  // 8
        u"Добавить моё слово:",                                              // 9
        u"О программе QWO",                                                  // 10
        u"Wordkeep",                                                         // 11
        u"Нет совпадений",                                                   // 12
        u"Нет записей",                                                      // 13
        u"Меню",                                                             // 14
        u"Добавить",                                                         // 15
        u"Изменить",                                                         // 16
        u"Удалить",                                                          // 17
        u"Удалить все",                                                      // 18
        u"Выход",                                                            // 19
        u"Добавить/изменить слово:",                                         // 20
        u"Безвозвратно удалить ВСЕ элементы в Wordkeep?",                    // 21
        u"Настройки",                                                        // 22
        u"Исправление орфографии",                                           // 23
        u"Предсказание следующего слова",                                    // 24
        u"Автодобавление",                                                   // 25
        u"Автозамена",                                                       // 26
        u"Завершение слов",                                                  // 27
        u"Завершение слов при мультинажатии",                                // 28
        u"Предсказание",                                                     // 29
        u"Вкл.",                                                             // 30
        u"Выкл.",                                                            // 31
        u"QWO составит список предполагаемых слов на основе вашего ввода.",  // 32
        u"Параметры доступны в меню QWO, когда QWO активен.",                // 33
        u"Параметры QWO:",                                                   // 34
        u"Настройки сенсорного ввода",                                       // 35
        u"Завершение слов в режиме QWO",                                     // 36
        u"Завершение слов в режиме ABC",                                     // 37
        u"Руководство пользователя",                                         // 38
    },
    kRussianNames,
    static_cast<int>(sizeof kRussianNames / sizeof kRussianNames[0]),
    u"Unknown",
};

// ---- Swedish ----
const UiLanguageName kSwedishNames[] = {
    {257, u"Arabiska"},     {259, u"Katalanska"}, {261, u"Tjeckiska"},    {262, u"Danska"},     {263, u"Tyska"},
    {264, u"Grekiska"},     {265, u"Engelska"},   {266, u"Spanska"},      {267, u"Finska"},     {268, u"Franska"},
    {270, u"Ungerska"},     {272, u"Italienska"}, {275, u"Nederländska"}, {276, u"Norska"},     {277, u"Polska"},
    {278, u"Portugisiska"}, {280, u"Rumänska"},   {281, u"Ryska"},        {283, u"Slovakiska"}, {285, u"Svenska"},
    {286, u"Thailändska"},  {287, u"Turkiska"},
};
// Chosen for 0x041D; Finland's Swedish, 0x081D, gets English. Phrase 15 is the imperative "Lägg
// till" and phrase 8 asks with the infinitive "Lägga till", so the two differ by one letter on
// purpose of grammar. Add and delete are each two words here, "Lägg till" and "Ta bort", so a
// label may break at the space. Id 285 stops at the twentieth of the 22 name rows, "Svenska"; with
// two more rows to go, id 260 would still run to the end and give the fallback.
const UiTextTable kSwedish = {
    "Swedish",
    {
        u"Språk",                                                           // 1
        u"Symboler",                                                        // 2
        u"Föregående",                                                      // 3
        u"Nästa",                                                           // 4
        u"Mer",                                                             // 5
        u"Avbryt",                                                          // 6
        u"Klar",                                                            // 7
        u"Lägga till ord?",                                                 // 8
        u"Lägg till mitt ord:",                                             // 9
        u"Om QWO",                                                          // 10
        u"Wordkeep",                                                        // 11
        u"Inga träffar",                                                    // 12
        u"Inga poster",                                                     // 13
        u"Meny",                                                            // 14
        u"Lägg till",                                                       // 15
        u"Redigera",                                                        // 16
        u"Ta bort",                                                         // 17
        u"Ta bort alla",                                                    // 18
        u"Avsluta",                                                         // 19
        u"Lägg till/redigera ord:",                                         // 20
        u"Ta bort ALLA objekt i Wordkeep permanent?",                       // 21
        u"Inställningar",                                                   // 22
        u"Stavningskontroll",                                               // 23
        u"Förutsägelse av nästa ord",                                       // 24
        u"Lägg till automatiskt",                                           // 25
        u"Automatisk ersättning",                                           // 26
        u"Ordkomplettering",                                                // 27
        u"Multitap-ordkomplettering",                                       // 28
        u"Förutsägelse",                                                    // 29
        u"På",                                                              // 30
        u"Av",                                                              // 31
        u"QWO skapar en lista med föreslagna ord utifrån det du skriver.",  // 32
        u"Alternativen finns i QWO-menyn när QWO är aktivt.",               // 33
        u"QWO-alternativ:",                                                 // 34
        u"Inställningar för pekinmatning",                                  // 35
        u"Ordkomplettering i QWO-läge",                                     // 36
        u"Ordkomplettering i ABC-läge",                                     // 37
        u"Användarhandbok",                                                 // 38
    },
    kSwedishNames,
    static_cast<int>(sizeof kSwedishNames / sizeof kSwedishNames[0]),
    u"Unknown",
};

// ---- Turkish ----
const UiLanguageName kTurkishNames[] = {
    {257, u"Arapça"},    {259, u"Katalanca"},  {260, u"Pinyin"},    {261, u"Çekçe"},      {262, u"Danca"},
    {263, u"Almanca"},   {264, u"Yunanca"},    {265, u"İngilizce"}, {266, u"İspanyolca"}, {267, u"Fince"},
    {268, u"Fransızca"}, {270, u"Macarca"},    {272, u"İtalyanca"}, {275, u"Felemenkçe"}, {276, u"Norveççe"},
    {277, u"Lehçe"},     {278, u"Portekizce"}, {280, u"Rumence"},   {281, u"Rusça"},      {283, u"Slovakça"},
    {285, u"İsveççe"},   {286, u"Tayca"},      {287, u"Türkçe"},
};
// Chosen for 0x041F. Turkish pairs i with İ and ı with I, so changing the case of these strings
// with the rules of another language spoils them: "İptal" in phrase 6 and "Kapalı" in phrase 31
// show both letters. A text that has to appear in capitals is best stored that way, as TÜM is in
// phrase 21. The questions 8 and 21 are formed with a separate particle, "mi" or "mı", before the
// question mark. Id 287 is the last of the 23 name rows, "Türkçe", so finding it takes the full
// scan.
const UiTextTable kTurkish = {
    "Turkish",
    {
        u"Dil",                                                                      // 1
        u"Simgeler",                                                                 // 2
        u"Önceki",                                                                   // 3
        u"Sonraki",                                                                  // 4
        u"Diğer",                                                                    // 5
        u"İptal",                                                                    // 6
        u"Bitti",                                                                    // 7
        u"Sözcük eklensin mi?",                                                      // 8
        u"Sözcüğümü ekle:",                                                          // 9
        u"QWO Hakkında",                                                             // 10
        u"Wordkeep",                                                                 // 11
        u"Eşleşme yok",                                                              // 12
        u"Kayıt yok",                                                                // 13
        u"Menü",                                                                     // 14
        u"Ekle",                                                                     // 15
        u"Düzenle",                                                                  // 16
        u"Sil",                                                                      // 17
        u"Tümünü sil",                                                               // 18
        u"Çıkış",                                                                    // 19
        u"Sözcük ekle/düzenle:",                                                     // 20
        u"Wordkeep içindeki TÜM öğeler kalıcı olarak silinsin mi?",                  // 21
        u"Ayarlar",                                                                  // 22
        u"Yazım düzeltme",                                                           // 23
        u"Sonraki sözcük tahmini",                                                   // 24
        u"Otomatik ekleme",                                                          // 25
        u"Otomatik değiştirme",                                                      // 26
        u"Sözcük tamamlama",                                                         // 27
        u"Çoklu dokunuşta sözcük tamamlama",                                         // 28
        u"Tahmin",                                                                   // 29
        u"Açık",                                                                     // 30
        u"Kapalı",                                                                   // 31
        u"QWO, girişinize göre tahmin edilen sözcüklerin bir listesini oluşturur.",  // 32
        u"Seçenekler, QWO etkinken QWO menüsünde bulunur.",                          // 33
        u"QWO seçenekleri:",                                                         // 34
        u"Dokunmatik giriş ayarları",                                                // 35
        u"QWO modunda sözcük tamamlama",                                             // 36
        u"ABC modunda sözcük tamamlama",                                             // 37
        u"Kullanım kılavuzu",                                                        // 38
    },
    kTurkishNames,
    static_cast<int>(sizeof kTurkishNames / sizeof kTurkishNames[0]),
    u"Unknown",
};

// Joins one Windows LANGID to the table that serves it. Rows hold a pointer and not a copy, so
// several LANGIDs can share one table and a changed phrase reaches them all.
struct LanguageTable {
  // The whole 16-bit value: the low 10 bits give the language and the upper 6 the regional
  // variant. 0x0416 and 0x0816 are both Portuguese, but each needs its own row.
  LANGID language;
  // Points at one of the constant tables above, which live as long as the program. UiTextTableFor
  // dereferences it without a test, so a row must never hold null.
  const UiTextTable* table;
};
// 21 rows for 18 tables: Spanish has three, Portuguese two and the others one each. English has
// none, since it is what remains when no row fits. For each row the low byte plus 256 is the id
// under which the tables name that language: 0x0407 gives 7 + 256 = 263, "Deutsch" in the German
// table. The reverse does not hold, because 259, 260, 283 and 286 have names but no table. A new
// language needs its table above this array and a row here for every regional variant that should
// see it.
const LanguageTable kByLanguage[] = {
    {0x0401, &kArabic},     {0x0405, &kCzech},      {0x0406, &kDanish},   {0x0407, &kGerman},    {0x0408, &kGreek},
    {0x040A, &kSpanish},    {0x080A, &kSpanish},    {0x0C0A, &kSpanish},  {0x040B, &kFinnish},   {0x040C, &kFrench},
    {0x040E, &kHungarian},  {0x0410, &kItalian},    {0x0413, &kDutch},    {0x0414, &kNorwegian}, {0x0415, &kPolish},
    {0x0416, &kPortuguese}, {0x0816, &kPortuguese}, {0x0418, &kRomanian}, {0x0419, &kRussian},   {0x041D, &kSwedish},
    {0x041F, &kTurkish},
};

}  // namespace

// Finds the table by comparing the whole LANGID and hands back a reference to a constant, so the
// caller may keep it and has nothing to free. There is always a result: 0 or an unlisted language
// ends at English. It neither reads nor changes the remembered language, so GetUiText stays the
// one place where that is settled.
const UiTextTable& UiTextTableFor(LANGID language) {
  // A plain scan is enough for 21 rows, and it leaves their order free: 0x080A stands before
  // 0x040B. If a LANGID were entered twice, the first row would win.
  for (const LanguageTable& entry : kByLanguage) {
    // No step falls back from a regional variant to its main language. 0x0407 returns the German
    // table, but 0x0807 matches no row although its low byte is the same, and ends at English.
    // Comparing the low bits alone would widen the choice for all the languages at once.
    if (entry.language == language) return *entry.table;
  }
  // Reached for English itself, for languages without a table such as Catalan 0x0403, and for
  // unlisted variants.
  return kEnglish;
}

// Gives the text for an id in the user's language. Ids from 1 to kUiPhraseCount are phrases, other
// ids are looked up among the language names, and what matches neither yields the table's
// fallback. With texts at 0x0407, id 17 gives "Löschen", id 263 "Deutsch" and id 500 "Unknown".
// The result points at constant text that the caller must neither change nor free. It stays valid
// when the language changes later, but it stays in the old language, so shown texts have to be
// fetched again.
LPCWSTR GetUiText(UiTexts* texts, int id) {
  // A null texts is allowed and is treated like a language that has not been settled yet.
  LANGID language = texts != nullptr ? texts->language : 0;
  // Zero marks the language as unsettled. A caller can thus force a table by storing a LANGID
  // beforehand, and can have the system asked again by setting the field back to 0.
  if (language == 0) {
    // Asks for the user's interface language, which can differ from the locale used for dates and
    // numbers.
    language = GetUserDefaultUILanguage();
    // Remembered so that later calls with the same texts skip the system call and stay in one
    // language. With a null texts there is nowhere to keep it, and the next call asks again. The
    // LANGID is stored as it came, even when it has no table: 0x0403 stays 0x0403 and leads to
    // English each time.
    if (texts != nullptr) texts->language = language;
  }
  // A reference, so the table with its phrase array is not copied on each call.
  const UiTextTable& table = UiTextTableFor(language);
  // Ids start at 1 and the array at 0: id 1 reads phrases[0] and id 38 reads phrases[37]. Both
  // bounds are needed, as id 0 would otherwise read index -1. Phrases are tried first, so
  // kUiPhraseCount has to stay below 257; beyond that, phrases would hide the language names.
  if (id >= 1 && id <= kUiPhraseCount) return table.phrases[id - 1];
  // Zero, negative ids and ids between the last phrase and 257 also come through here and match no
  // row. The bound is the table's own nameCount, because the arrays differ in length: 20 rows for
  // Hungarian, 22 or 23 for the others.
  for (int i = 0; i < table.nameCount; ++i) {
    // Compared by id, since the ids have gaps and some tables leave rows out. In the English table
    // 259 is the second row and 261 the fourth; in the Danish one 261 is the third, so an index
    // worked out from the id would pick the wrong name.
    if (table.names[i].id == id) return table.names[i].text;
  }
  // An unknown id gives a text that can be shown and not null, so the caller cannot tell from the
  // pointer being null that nothing was found. The English table is not tried for a missing name:
  // id 260 in German gives the fallback, although the English table has a row for it.
  return table.fallback;
}
