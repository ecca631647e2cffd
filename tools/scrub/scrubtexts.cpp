// The uninstaller's string table: English and 23 other languages. The
// trailing blanks belong to the texts.
#include "tools/scrub/scrubtexts.h"

#include <map>
#include <vector>

#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"

namespace kvscrub {
namespace {

// One language's row of the table. RegisterScrubResources hands each row over as a string table of
// its own, and ScrubText reads the texts back from there, not from these rows.
struct Texts {
  // The LANGID the row is registered under: the primary language in the low 10 bits, the
  // sublanguage above them. 1033 is 0x0409, language 0x09 with sublanguage 1.
  WORD fLanguage;
  // Slot n holds message n + kMsgConfirm, so message 5 is fText[3]. A row with fewer than six
  // texts would still compile, but its last pointers would be null and could not be assigned to a
  // std::u16string. A new message needs the array size, kMsgNoScript and all the rows changed
  // together.
  const char16_t* fText[6];  // messages 2 to 7
};

// Each row gives, in order, the confirmation question, the notice that nothing was changed, the
// success message, the restart question, the failure message and the missing-file message. Just
// the first text has a %s. ScrubText returns it unfilled, so putting in the device name is left to
// the caller. Its place in the sentence differs between languages, so code must not count on a
// position. Adjacent literals join with nothing between them, so a blank at the end of a piece is
// needed to keep two words apart.
const Texts kTable[] = {
    {1033,
     {u"This utility will attempt to remove all %s devices from your system. \nIt is "
      u"recommended that you disconnect the device and restart Windows before continuing. "
      u"\n\nDo you want to continue without rebooting? ",
      u"No changes are made to your system.",
      u"Successfully removed the device(s) ! \n\nThis system is ready for installation. ",
      u"You have chosen to restart your computer before running this utility again.\n If you "
      u"want to restart later, or close other programs first, click Cancel, and then restart "
      u"your computer manually.\n\n Do you want to restart now?",
      u"The devices could not be completely removed or no such devices are found. Please "
      u"restart your system and try again. ",
      u"File cannot be found."}},
    {1025,
     {u"ستحاول هذه الأداة إزالة جميع أجهزة %s من النظام. \nيُنصح بفصل الجهاز وإعادة تشغيل Windows "
      u"قبل المتابعة. \n\nهل تريد المتابعة دون إعادة التشغيل؟ ",
      u"لم يتم إجراء أي تغييرات على النظام.",
      u"تمت إزالة الجهاز (الأجهزة) بنجاح! \n\nالنظام جاهز للتثبيت. ",
      u"لقد اخترت إعادة تشغيل الكمبيوتر قبل تشغيل هذه الأداة مرة أخرى.\n إذا أردت إعادة التشغيل "
      u"لاحقاً أو إغلاق البرامج الأخرى أولاً، فانقر فوق إلغاء، ثم أعد تشغيل الكمبيوتر يدوياً.\n\n هل "
      u"تريد إعادة التشغيل الآن؟",
      u"تعذرت إزالة الأجهزة بالكامل أو لم يتم العثور على مثل هذه الأجهزة. الرجاء إعادة تشغيل "
      u"النظام والمحاولة مرة أخرى. ",
      u"تعذر العثور على الملف."}},
    {1028,
     {u"此公用程式將嘗試從您的系統移除所有 %s 裝置。\n建議您在繼續之前先中斷裝置連線並重新啟動 "
      u"Windows。\n\n是否要繼續而不重新開機？ ",
      u"未對您的系統進行任何變更。", u"已成功移除裝置！\n\n此系統已可進行安裝。 ",
      u"您已選擇在再次執行此公用程式之前重新啟動電腦。\n "
      u"若要稍後再重新啟動，或先關閉其他程式，請按一下 [取消]，然後手動重新啟動電腦。\n\n "
      u"是否要立即重新啟動？",
      u"無法完全移除裝置，或找不到此類裝置。請重新啟動系統後再試一次。 ", u"找不到檔案。"}},
    {1029,
     {u"Tento nástroj se pokusí odebrat ze systému všechna zařízení %s. \nPřed pokračováním "
      u"doporučujeme zařízení odpojit a restartovat systém Windows. \n\nChcete pokračovat bez "
      u"restartování? ",
      u"V systému nebyly provedeny žádné změny.",
      u"Zařízení byla úspěšně odebrána! \n\nSystém je připraven k instalaci. ",
      u"Zvolili jste restartování počítače před dalším spuštěním tohoto nástroje.\n Chcete-li "
      u"restartovat později nebo nejprve zavřít ostatní programy, klepněte na tlačítko Storno a "
      u"potom počítač restartujte ručně.\n\n Chcete restartovat nyní?",
      u"Zařízení nebylo možné zcela odebrat nebo žádná taková zařízení nebyla nalezena. "
      u"Restartujte systém a zkuste to znovu. ",
      u"Soubor nebyl nalezen."}},
    {1030,
     {u"Dette hjælpeprogram vil forsøge at fjerne alle %s-enheder fra systemet. \nDet anbefales, "
      u"at du frakobler enheden og genstarter Windows, før du fortsætter. \n\nVil du fortsætte "
      u"uden at genstarte? ",
      u"Der er ikke foretaget ændringer i systemet.",
      u"Enheden/enhederne er fjernet! \n\nSystemet er klar til installation. ",
      u"Du har valgt at genstarte computeren, før du kører dette hjælpeprogram igen.\n Hvis du vil "
      u"genstarte senere eller lukke andre programmer først, skal du klikke på Annuller og "
      u"derefter genstarte computeren manuelt.\n\n Vil du genstarte nu?",
      u"Enhederne kunne ikke fjernes helt, eller der blev ikke fundet sådanne enheder. Genstart "
      u"systemet, og prøv igen. ",
      u"Filen blev ikke fundet."}},
    {1031,
     {u"Dieses Programm versucht, alle %s-Geräte von Ihrem System zu entfernen. \nEs wird "
      u"empfohlen, das Gerät zu trennen und Windows neu zu starten, bevor Sie fortfahren. "
      u"\n\nMöchten Sie ohne Neustart fortfahren? ",
      u"Am System wurden keine Änderungen vorgenommen.",
      u"Das Gerät bzw. die Geräte wurden erfolgreich entfernt! \n\nDas System ist für die "
      u"Installation bereit. ",
      u"Sie haben gewählt, den Computer neu zu starten, bevor Sie dieses Programm erneut "
      u"ausführen.\n Wenn Sie später neu starten oder zuerst andere Programme schließen möchten, "
      u"klicken Sie auf Abbrechen, und starten Sie den Computer anschließend manuell neu.\n\n "
      u"Möchten Sie jetzt neu starten?",
      u"Die Geräte konnten nicht vollständig entfernt werden, oder es wurden keine solchen Geräte "
      u"gefunden. Starten Sie das System neu, und versuchen Sie es erneut. ",
      u"Die Datei wurde nicht gefunden."}},
    {1032,
     {u"Αυτό το βοηθητικό πρόγραμμα θα επιχειρήσει να καταργήσει όλες τις συσκευές %s από το "
      u"σύστημά σας. \nΣυνιστάται να αποσυνδέσετε τη συσκευή και να επανεκκινήσετε τα Windows πριν "
      u"συνεχίσετε. \n\nΘέλετε να συνεχίσετε χωρίς επανεκκίνηση; ",
      u"Δεν έγιναν αλλαγές στο σύστημά σας.",
      u"Οι συσκευές καταργήθηκαν με επιτυχία! \n\nΤο σύστημα είναι έτοιμο για εγκατάσταση. ",
      u"Επιλέξατε να επανεκκινήσετε τον υπολογιστή πριν εκτελέσετε ξανά αυτό το βοηθητικό "
      u"πρόγραμμα.\n Αν θέλετε να κάνετε επανεκκίνηση αργότερα ή να κλείσετε πρώτα άλλα "
      u"προγράμματα, κάντε κλικ στο κουμπί Άκυρο και, στη συνέχεια, επανεκκινήστε τον υπολογιστή "
      u"με μη αυτόματο τρόπο.\n\n Θέλετε να γίνει επανεκκίνηση τώρα;",
      u"Δεν ήταν δυνατή η πλήρης κατάργηση των συσκευών ή δεν βρέθηκαν τέτοιες συσκευές. "
      u"Επανεκκινήστε το σύστημα και δοκιμάστε ξανά. ",
      u"Δεν είναι δυνατή η εύρεση του αρχείου."}},
    {1034,
     {u"Esta utilidad intentará quitar todos los dispositivos %s del sistema. \nSe recomienda "
      u"desconectar el dispositivo y reiniciar Windows antes de continuar. \n\n¿Desea continuar "
      u"sin reiniciar? ",
      u"No se ha realizado ningún cambio en el sistema.",
      u"¡Los dispositivos se han quitado correctamente! \n\nEl sistema está listo para la "
      u"instalación. ",
      u"Ha elegido reiniciar el equipo antes de volver a ejecutar esta utilidad.\n Si desea "
      u"reiniciar más tarde o cerrar antes otros programas, haga clic en Cancelar y, a "
      u"continuación, reinicie el equipo manualmente.\n\n ¿Desea reiniciar ahora?",
      u"No se han podido quitar completamente los dispositivos o no se han encontrado dispositivos "
      u"de este tipo. Reinicie el sistema e inténtelo de nuevo. ",
      u"No se encuentra el archivo."}},
    {1035,
     {u"Tämä apuohjelma yrittää poistaa kaikki %s-laitteet järjestelmästä. \nOn suositeltavaa "
      u"irrottaa laite ja käynnistää Windows uudelleen ennen jatkamista. \n\nHaluatko jatkaa "
      u"käynnistämättä uudelleen? ",
      u"Järjestelmään ei tehty muutoksia.",
      u"Laitteet poistettiin onnistuneesti! \n\nJärjestelmä on valmis asennusta varten. ",
      u"Olet valinnut tietokoneen uudelleenkäynnistyksen ennen tämän apuohjelman uutta "
      u"suorittamista.\n Jos haluat käynnistää uudelleen myöhemmin tai sulkea ensin muut ohjelmat, "
      u"valitse Peruuta ja käynnistä tietokone sitten uudelleen itse.\n\n Haluatko käynnistää "
      u"uudelleen nyt?",
      u"Laitteita ei voitu poistaa kokonaan tai laitteita ei löytynyt. Käynnistä järjestelmä "
      u"uudelleen ja yritä uudelleen. ",
      u"Tiedostoa ei löydy."}},
    {1036,
     {u"Cet utilitaire va tenter de supprimer tous les périphériques %s de votre système. \nIl est "
      u"recommandé de déconnecter le périphérique et de redémarrer Windows avant de continuer. "
      u"\n\nVoulez-vous continuer sans redémarrer ? ",
      u"Aucune modification n'a été apportée à votre système.",
      u"Le ou les périphériques ont été supprimés ! \n\nLe système est prêt pour l'installation. ",
      u"Vous avez choisi de redémarrer l'ordinateur avant d'exécuter à nouveau cet utilitaire.\n "
      u"Pour redémarrer plus tard ou fermer d'abord d'autres programmes, cliquez sur Annuler, puis "
      u"redémarrez l'ordinateur manuellement.\n\n Voulez-vous redémarrer maintenant ?",
      u"Les périphériques n'ont pas pu être entièrement supprimés ou aucun périphérique de ce type "
      u"n'a été trouvé. Redémarrez le système et réessayez. ",
      u"Fichier introuvable."}},
    {1037,
     {u"תוכנית שירות זו תנסה להסיר את כל ההתקנים מסוג %s מהמערכת. \nמומלץ לנתק את ההתקן ולהפעיל "
      u"מחדש את Windows לפני שתמשיך. \n\nהאם ברצונך להמשיך ללא אתחול? ",
      u"לא בוצעו שינויים במערכת.", u"ההתקנים הוסרו בהצלחה! \n\nהמערכת מוכנה להתקנה. ",
      u"בחרת להפעיל מחדש את המחשב לפני הפעלה חוזרת של תוכנית שירות זו.\n אם ברצונך להפעיל מחדש "
      u"מאוחר יותר, או לסגור תחילה תוכניות אחרות, לחץ על ביטול ולאחר מכן הפעל מחדש את המחשב באופן "
      u"ידני.\n\n האם להפעיל מחדש כעת?",
      u"לא ניתן היה להסיר את ההתקנים לחלוטין או שלא נמצאו התקנים כאלה. הפעל מחדש את המערכת ונסה "
      u"שוב. ",
      u"הקובץ לא נמצא."}},
    {1038,
     {u"Ez a segédprogram megpróbálja eltávolítani a rendszerből az összes %s eszközt. \nA "
      u"folytatás előtt ajánlott leválasztani az eszközt és újraindítani a Windows rendszert. "
      u"\n\nFolytatja újraindítás nélkül? ",
      u"A rendszer nem módosult.",
      u"Az eszközök eltávolítása sikerült! \n\nA rendszer készen áll a telepítésre. ",
      u"Azt választotta, hogy a segédprogram újbóli futtatása előtt újraindítja a számítógépet.\n "
      u"Ha később szeretné újraindítani, vagy előbb bezárná a többi programot, kattintson a Mégse "
      u"gombra, majd indítsa újra kézzel a számítógépet.\n\n Újraindítja most?",
      u"Az eszközöket nem sikerült teljesen eltávolítani, vagy nem található ilyen eszköz. Indítsa "
      u"újra a rendszert, és próbálja újra. ",
      u"A fájl nem található."}},
    {1040,
     {u"Questa utilità tenterà di rimuovere tutte le periferiche %s dal sistema. \nSi consiglia di "
      u"scollegare la periferica e riavviare Windows prima di continuare. \n\nContinuare senza "
      u"riavviare? ",
      u"Non è stata apportata alcuna modifica al sistema.",
      u"Periferiche rimosse correttamente. \n\nIl sistema è pronto per l'installazione. ",
      u"Si è scelto di riavviare il computer prima di eseguire di nuovo questa utilità.\n Per "
      u"riavviare in seguito o chiudere prima altri programmi, fare clic su Annulla, quindi "
      u"riavviare il computer manualmente.\n\n Riavviare ora?",
      u"Impossibile rimuovere completamente le periferiche oppure nessuna periferica trovata. "
      u"Riavviare il sistema e riprovare. ",
      u"Impossibile trovare il file."}},
    {1041,
     {u"このユーティリティは、システムからすべての %s "
      u"デバイスの削除を試みます。\n続行する前に、デバイスを取り外して Windows "
      u"を再起動することをお勧めします。\n\n再起動せずに続行しますか? ",
      u"システムは変更されませんでした。",
      u"デバイスは正常に削除されました。\n\nこのシステムはインストールの準備ができています。 ",
      u"このユーティリティを再度実行する前に、コンピュータを再起動することを選択しました。\n "
      u"後で再起動する場合、または先に他のプログラムを終了する場合は、[キャンセル] "
      u"をクリックしてから、コンピュータを手動で再起動してください。\n\n 今すぐ再起動しますか?",
      u"デバイスを完全に削除できなかったか、該当するデバイスが見つかりません。システムを再起動して"
      u"、もう一度実行してください。 ",
      u"ファイルが見つかりません。"}},
    {1042,
     {u"이 유틸리티는 시스템에서 모든 %s 장치를 제거합니다. \n계속하기 전에 장치를 분리하고 "
      u"Windows를 다시 시작하는 것이 좋습니다. \n\n다시 부팅하지 않고 계속하시겠습니까? ",
      u"시스템이 변경되지 않았습니다.",
      u"장치를 제거했습니다. \n\n이 시스템에 설치할 준비가 되었습니다. ",
      u"이 유틸리티를 다시 실행하기 전에 컴퓨터를 다시 시작하도록 선택했습니다.\n 나중에 다시 "
      u"시작하거나 다른 프로그램을 먼저 닫으려면 [취소]를 클릭한 다음 컴퓨터를 직접 다시 "
      u"시작하십시오.\n\n 지금 다시 시작하시겠습니까?",
      u"장치를 완전히 제거할 수 없거나 해당 장치를 찾을 수 없습니다. 시스템을 다시 시작한 후 다시 "
      u"시도하십시오. ",
      u"파일을 찾을 수 없습니다."}},
    {1043,
     {u"Met dit hulpprogramma worden alle %s-apparaten van het systeem verwijderd. \nHet wordt "
      u"aanbevolen het apparaat los te koppelen en Windows opnieuw te starten voordat u doorgaat. "
      u"\n\nWilt u doorgaan zonder opnieuw op te starten? ",
      u"Er zijn geen wijzigingen in het systeem aangebracht.",
      u"De apparaten zijn verwijderd! \n\nHet systeem is gereed voor installatie. ",
      u"U hebt ervoor gekozen de computer opnieuw op te starten voordat u dit hulpprogramma "
      u"opnieuw uitvoert.\n Als u later opnieuw wilt opstarten of eerst andere programma's wilt "
      u"sluiten, klikt u op Annuleren en start u de computer daarna handmatig opnieuw op.\n\n Wilt "
      u"u nu opnieuw opstarten?",
      u"De apparaten kunnen niet volledig worden verwijderd of er zijn geen dergelijke apparaten "
      u"gevonden. Start het systeem opnieuw op en probeer het nogmaals. ",
      u"Kan het bestand niet vinden."}},
    {1044,
     {u"Dette verktøyet vil forsøke å fjerne alle %s-enheter fra systemet. \nDet anbefales at du "
      u"kobler fra enheten og starter Windows på nytt før du fortsetter. \n\nVil du fortsette uten "
      u"å starte på nytt? ",
      u"Det er ikke gjort endringer i systemet.",
      u"Enhetene er fjernet! \n\nSystemet er klart for installasjon. ",
      u"Du har valgt å starte datamaskinen på nytt før du kjører dette verktøyet igjen.\n Hvis du "
      u"vil starte på nytt senere eller lukke andre programmer først, klikker du Avbryt og starter "
      u"deretter datamaskinen på nytt manuelt.\n\n Vil du starte på nytt nå?",
      u"Enhetene kunne ikke fjernes helt, eller ingen slike enheter ble funnet. Start systemet på "
      u"nytt, og prøv igjen. ",
      u"Finner ikke filen."}},
    {1045,
     {u"To narzędzie spróbuje usunąć z systemu wszystkie urządzenia %s. \nZaleca się odłączenie "
      u"urządzenia i ponowne uruchomienie systemu Windows przed kontynuowaniem. \n\nCzy chcesz "
      u"kontynuować bez ponownego uruchamiania? ",
      u"W systemie nie wprowadzono żadnych zmian.",
      u"Urządzenia zostały pomyślnie usunięte! \n\nSystem jest gotowy do instalacji. ",
      u"Wybrano ponowne uruchomienie komputera przed kolejnym uruchomieniem tego narzędzia.\n Aby "
      u"uruchomić ponownie później lub najpierw zamknąć inne programy, kliknij przycisk Anuluj, a "
      u"następnie uruchom ponownie komputer ręcznie.\n\n Czy chcesz uruchomić ponownie teraz?",
      u"Nie można całkowicie usunąć urządzeń lub nie znaleziono takich urządzeń. Uruchom ponownie "
      u"system i spróbuj ponownie. ",
      u"Nie można odnaleźć pliku."}},
    {1046,
     {u"Este utilitário tentará remover todos os dispositivos %s do sistema. \nÉ recomendável "
      u"desconectar o dispositivo e reiniciar o Windows antes de continuar. \n\nDeseja continuar "
      u"sem reiniciar? ",
      u"Nenhuma alteração foi feita no sistema.",
      u"Dispositivo(s) removido(s) com êxito! \n\nO sistema está pronto para a instalação. ",
      u"Você optou por reiniciar o computador antes de executar este utilitário novamente.\n Se "
      u"desejar reiniciar mais tarde ou fechar outros programas primeiro, clique em Cancelar e "
      u"reinicie o computador manualmente.\n\n Deseja reiniciar agora?",
      u"Não foi possível remover completamente os dispositivos ou nenhum dispositivo desse tipo "
      u"foi encontrado. Reinicie o sistema e tente novamente. ",
      u"Arquivo não encontrado."}},
    {1049,
     {u"Эта программа попытается удалить из системы все устройства %s. \nПеред продолжением "
      u"рекомендуется отключить устройство и перезапустить Windows. \n\nПродолжить без "
      u"перезагрузки? ",
      u"Изменения в систему не внесены.",
      u"Устройства успешно удалены! \n\nСистема готова к установке. ",
      u"Вы выбрали перезагрузку компьютера перед повторным запуском этой программы.\n Чтобы "
      u"перезагрузить компьютер позже или сначала закрыть другие программы, нажмите кнопку "
      u"«Отмена», а затем перезагрузите компьютер вручную.\n\n Перезагрузить сейчас?",
      u"Не удалось полностью удалить устройства, или такие устройства не найдены. Перезагрузите "
      u"систему и повторите попытку. ",
      u"Файл не найден."}},
    {1051,
     {u"Tento nástroj sa pokúsi odstrániť zo systému všetky zariadenia %s. \nPred pokračovaním sa "
      u"odporúča zariadenie odpojiť a reštartovať systém Windows. \n\nChcete pokračovať bez "
      u"reštartovania? ",
      u"V systéme sa nevykonali žiadne zmeny.",
      u"Zariadenia sa úspešne odstránili! \n\nSystém je pripravený na inštaláciu. ",
      u"Zvolili ste reštartovanie počítača pred ďalším spustením tohto nástroja.\n Ak chcete "
      u"reštartovať neskôr alebo najskôr zavrieť ostatné programy, kliknite na tlačidlo Zrušiť a "
      u"potom počítač reštartujte ručne.\n\n Chcete reštartovať teraz?",
      u"Zariadenia sa nepodarilo úplne odstrániť alebo sa žiadne také zariadenia nenašli. "
      u"Reštartujte systém a skúste to znova. ",
      u"Súbor sa nenašiel."}},
    {1053,
     {u"Det här verktyget försöker ta bort alla %s-enheter från systemet. \nDu bör koppla från "
      u"enheten och starta om Windows innan du fortsätter. \n\nVill du fortsätta utan att starta "
      u"om? ",
      u"Inga ändringar har gjorts i systemet.",
      u"Enheterna har tagits bort! \n\nSystemet är klart för installation. ",
      u"Du har valt att starta om datorn innan du kör det här verktyget igen.\n Om du vill starta "
      u"om senare eller stänga andra program först klickar du på Avbryt och startar sedan om "
      u"datorn manuellt.\n\n Vill du starta om nu?",
      u"Enheterna kunde inte tas bort helt eller så hittades inga sådana enheter. Starta om "
      u"systemet och försök igen. ",
      u"Filen hittades inte."}},
    {1055,
     {u"Bu yardımcı program sisteminizdeki tüm %s aygıtlarını kaldırmaya çalışacak. \nDevam "
      u"etmeden önce aygıtın bağlantısını kesmeniz ve Windows'u yeniden başlatmanız önerilir. "
      u"\n\nYeniden başlatmadan devam etmek istiyor musunuz? ",
      u"Sisteminizde hiçbir değişiklik yapılmadı.",
      u"Aygıtlar başarıyla kaldırıldı! \n\nBu sistem yüklemeye hazır. ",
      u"Bu yardımcı programı yeniden çalıştırmadan önce bilgisayarınızı yeniden başlatmayı "
      u"seçtiniz.\n Daha sonra yeniden başlatmak veya önce diğer programları kapatmak "
      u"istiyorsanız, İptal'i tıklatın ve bilgisayarınızı el ile yeniden başlatın.\n\n Şimdi "
      u"yeniden başlatmak istiyor musunuz?",
      u"Aygıtlar tamamen kaldırılamadı veya böyle bir aygıt bulunamadı. Lütfen sisteminizi yeniden "
      u"başlatıp tekrar deneyin. ",
      u"Dosya bulunamıyor."}},
    {2052,
     {u"此实用程序将尝试从系统中删除所有 %s 设备。\n建议您在继续之前断开设备连接并重新启动 "
      u"Windows。\n\n是否不重新启动而继续? ",
      u"未对系统进行任何更改。", u"已成功删除设备！\n\n此系统已准备好进行安装。 ",
      u"您已选择在再次运行此实用程序之前重新启动计算机。\n "
      u"如果要稍后重新启动，或者先关闭其他程序，请单击“取消”，然后手动重新启动计算机。\n\n "
      u"是否立即重新启动?",
      u"无法完全删除设备，或者未找到此类设备。请重新启动系统，然后重试。 ", u"找不到文件。"}},
};

// The program's icon: a 32 x 32 image of 32-bit pixels (a bitmap header with
// the doubled height, the colour rows bottom up, then the 1-bit mask rows),
// and the group directory that names it as icon 1.
std::vector<uint8_t> IconImage() {
  // The result is 40 bytes of header, 32 * 32 * 4 = 4096 bytes of colour and 32 * 4 = 128 bytes of
  // mask, 4264 in all. IconGroup has to be told this same length.
  std::vector<uint8_t> out;
  // Both writers put the low byte first, as the icon format wants it, whatever the byte order of
  // the machine that runs them.
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  // Low half first, so a pixel value of 0xFF30405A goes out as 5A 40 30 FF: blue, green, red,
  // alpha, the order of a 32-bit bitmap pixel.
  auto u32 = [&](uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  };
  // The header's own length: 16 bytes for the fields from here to the pixel depth, and 24 for the
  // six zero fields after them.
  u32(40);
  u32(32);
  // Twice the 32 visible rows, because an icon's bitmap counts its colour rows and its mask rows
  // together. A value of 32 would describe an image 16 rows high.
  u32(64);
  u16(1);
  u16(32);
  // Compression, image size, two resolutions and two palette counts. Zeros mean plain uncompressed
  // pixels without a palette, so the colour rows start right after the header.
  for (int i = 0; i < 6; ++i) u32(0);
  // Row 0 is the bottom of the picture, so a larger y lies higher up. One row takes 32 * 4 = 128
  // bytes, a multiple of four, and needs no padding.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // A sheet of paper on a dark printer body.
      const bool sheet = x >= 9 && x < 23 && y >= 14 && y < 29;
      // The body covers rows 4 to 17 and columns 3 to 28, the sheet rows 14 to 28 and columns 9 to
      // 22. They overlap in rows 14 to 17, and the sheet sticks out above.
      const bool body = y >= 4 && y < 18 && x >= 3 && x < 29;
      // The sheet is tested first and so hides the body where both apply: at x = 10, row 15 is
      // light grey and row 5 is dark, while the corner at 0, 0 is fully transparent. The top byte
      // is the alpha value.
      const uint32_t bgra = sheet ? 0xFFF4F4F4u : body ? 0xFF30405Au : 0x00000000u;
      u32(bgra);
    }
  // One 32-bit word is a whole mask row, 32 pixels of one bit each. The rows have to be present
  // although they are zero, since the doubled height in the header counts them.
  for (int y = 0; y < 32; ++y) u32(0);  // the mask: every pixel drawn by its alpha
  return out;
}

// Builds the 20-byte directory: a header of six bytes and one entry of 14. The entry describes the
// image and leads to it by its icon id, so imageBytes must be the length of the very image
// registered under that id.
std::vector<uint8_t> IconGroup(size_t imageBytes) {
  // The header is a reserved word, type 1 for icons and a count of one image. The entry starts
  // with width, height, palette size and a reserved byte, then one plane and 32 bits per pixel.
  // The height is the visible 32 here, not the doubled 64 of the bitmap header.
  std::vector<uint8_t> out = {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0};
  // Four bytes, low byte first: 4264 is 0x10A8 and goes out as A8 10 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(imageBytes >> (8 * i)));
  // An entry in a resource ends in a two-byte id, where an icon file on disk has a four-byte
  // offset. The number must stay equal to the id under which RegisterScrubResources stores the
  // image.
  out.push_back(1);  // the image's icon id
  out.push_back(0);
  return out;
}

// The Windows resource type numbers for a single icon image and for a group directory. The group
// is what gets looked up by name; the image is reached through the id in it.
constexpr WORD kRtIcon = 3, kRtGroupIcon = 14;

// A string of the program's own string table in exactly that language.
bool LoadText(UINT id, WORD language, std::u16string* text) {
  // String resources come in blocks of 16 texts, numbered from 1; the remainder of id / 16 is the
  // slot in the block. Messages 2 to 7 give 2 / 16 + 1 = 1 up to 7 / 16 + 1 = 1, so they share
  // block 1 and sit in slots 2 to 7.
  HRSRC block = FindResourceExW(nullptr, RT_STRING,
                                MAKEINTRESOURCEW(static_cast<WORD>(id / 16 + 1)), language);
  if (!block) return false;
  // The block is read as bytes and put together by hand below, so neither its alignment nor the
  // machine's byte order matters.
  const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, block)));
  const size_t size = SizeofResource(nullptr, block);
  size_t at = 0;
  // A block has no index. Each slot is a 16-bit length followed by that many UTF-16 units without
  // a terminator, so the slots before the wanted one must be walked. The test on at makes sure
  // that both bytes of the next length are inside the block.
  for (UINT i = 0; i < 16 && at + 2 <= size; ++i) {
    const size_t units = bytes[at] | bytes[at + 1] << 8;
    at += 2;
    // Must come before the units are read or skipped. It compares against what is left instead of
    // adding to at, and so keeps at from passing size, on which the subtraction here and in the
    // loop's next round relies. With 10 bytes left, 5 units pass and 6 are refused.
    if (units > (size - at) / 2) return false;
    // The remainder picks the slot: message 5 is found at i == 5, after slots 0 to 4 have been
    // skipped.
    if (i == id % 16) {
      // Drops whatever the caller's string held, since the units are appended one by one.
      text->clear();
      for (size_t u = 0; u < units; ++u)
        text->push_back(static_cast<char16_t>(bytes[at + 2 * u] | bytes[at + 2 * u + 1] << 8));
      // A slot without a text has length 0. Reporting it as not found makes ScrubText go on to
      // another language instead of returning a blank message.
      return !text->empty();
    }
    // The length counts units, the position counts bytes, hence the factor of 2. An empty slot
    // moves on by nothing more than its length word.
    at += 2 * units;
  }
  // Reached when the block ends before the wanted slot does.
  return false;
}

}  // namespace

// ScrubText looks its messages up among the resources set here, so this has to run before the
// first call to it.
void RegisterScrubResources() {
  for (const Texts& t : kTable) {
    std::map<UINT, std::u16string> strings;
    // Keys are the message numbers themselves, because LoadText later derives block and slot from
    // them. Subtracting kMsgConfirm gives the place in the row: 2 reads fText[0] and 7 reads
    // fText[5].
    for (int id = kMsgConfirm; id <= kMsgNoScript; ++id) strings[id] = t.fText[id - kMsgConfirm];
    KvSetModuleStrings(u"", t.fLanguage, strings);
  }
  // Kept in a variable because the directory needs its length and the second call its bytes.
  std::vector<uint8_t> image = IconImage();
  // Must stay ahead of the next call, which moves the vector away: image.size() would no longer
  // give the image's length after that. The group is filed under a name, the image under a number.
  KvSetModuleResource(u"", {kRtGroupIcon, u""}, {0, u"SCRUB_ICON"}, 1033, IconGroup(image.size()));
  // The 1 is the id that IconGroup writes into its entry. If the two differed, the group would be
  // found but would point to an image that is not there.
  KvSetModuleResource(u"", {kRtIcon, u""}, {1, u""}, 1033, std::move(image));
}

// The fallback works for each message on its own: if a language lacks just one text, that one
// comes from the next language in line and the others stay as they are.
std::u16string ScrubText(int id, WORD language) {
  // Ids outside 2 to 7 give an empty text without a lookup. This also stops a negative id before
  // the cast to UINT below would turn it into a huge number.
  if (id < kMsgConfirm || id > kMsgNoScript) return std::u16string();
  std::u16string text;
  // Keeps the low 10 bits and sets the sublanguage to 1. Austrian German, 3079 or 0x0C07, becomes
  // 0x0407, which is 1031. Portuguese of Portugal, 2070 or 0x0816, becomes 1046 and gets the
  // Brazilian texts. Chinese of Hong Kong, 3076 or 0x0C04, becomes 1028 and gets the traditional
  // ones.
  const WORD primary = MAKELANGID(PRIMARYLANGID(language), SUBLANG_DEFAULT);
  // The exact language has to come first: 2052 has a row of its own, but its primary form is 1028,
  // a different script. For 1031 the first two entries are equal, and a miss is merely looked up
  // twice. 1081 has no row in either form and ends at English.
  for (WORD tried : {language, primary, WORD{1033}})
    if (LoadText(static_cast<UINT>(id), tried, &text)) return text;
  // Still empty at this point, since a failed LoadText leaves no text behind.
  return text;
}

}  // namespace kvscrub
