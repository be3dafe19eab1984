// Verificador independiente de facturas firmadas, con xadesjs: la firma XML
// (sus referencias y su valor), el certificado firmante de las propiedades
// firmadas frente al de KeyInfo, y la política de firma de Facturae 3.1.
//   node verificar.mjs FICHERO.XSIG...
// Una línea por fichero ("FICHERO: correcta" o el motivo); sale con 0 si
// todos verifican y con 1 si no.
import { readFileSync } from 'node:fs';
import * as xmldom from '@xmldom/xmldom';
import xpath from 'xpath';
import { Crypto } from '@peculiar/webcrypto';
import * as xadesjs from 'xadesjs';

xadesjs.Application.setEngine('NodeJS', new Crypto());
xadesjs.setNodeDependencies({
  DOMParser: xmldom.DOMParser,
  XMLSerializer: xmldom.XMLSerializer,
  DOMImplementation: xmldom.DOMImplementation,
  xpath,
});

const DS = 'http://www.w3.org/2000/09/xmldsig#';
const POLITICA =
  'http://www.facturae.es/politica_de_firma_formato_facturae/politica_de_firma_formato_facturae_v3_1.pdf';
const HUELLA_POLITICA = 'Ohixl6upD6av8N7pEvDABhEL6hM=';

async function verificar(ruta) {
  const doc = xadesjs.Parse(readFileSync(ruta, 'utf8'));
  const raiz = doc.documentElement;
  let firma = raiz.lastChild;
  while (firma && firma.nodeType !== 1) firma = firma.previousSibling;
  if (!firma || firma.namespaceURI !== DS || firma.localName !== 'Signature')
    throw new Error('sin firma como último hijo de la raíz');

  const firmado = new xadesjs.SignedXml(doc);
  firmado.LoadXml(firma);
  const referencias = firmado.XmlSignature.SignedInfo.References;
  if (referencias.Count !== 3) throw new Error(`${referencias.Count} referencias, no 3`);
  if (!(await firmado.Verify())) throw new Error('la firma no verifica');

  // El certificado de las propiedades firmadas es el de KeyInfo: su huella
  // SHA-256, su número de serie y su emisor. xadesjs compara el emisor como
  // texto en su propia forma; aquí se compara como conjunto de atributos, que
  // es lo que dice RFC 2253.
  const propiedades = firmado.SignedProperties.SignedSignatureProperties;
  if (propiedades.SigningCertificate.Count !== 1) throw new Error('no hay un SigningCertificate');
  const esperado = propiedades.SigningCertificate.Item(0);
  const certificado = firmado.XmlSignature.KeyInfo.Item(0).Certificates[0];
  const algoritmo = esperado.CertDigest.DigestMethod.Algorithm.endsWith('sha256')
    ? 'SHA-256'
    : 'SHA-1';
  const huellaCert = xadesjs.Convert.ToBase64(new Uint8Array(await certificado.Thumbprint(algoritmo)));
  if (huellaCert !== xadesjs.Convert.ToBase64(esperado.CertDigest.DigestValue))
    throw new Error('la huella de SigningCertificate no es la del certificado de KeyInfo');
  if (certificado.SerialNumber !== esperado.IssuerSerial.X509SerialNumber)
    throw new Error('el número de serie de SigningCertificate no es el del certificado');
  const atributos = (dn) => dn.split(/\s*,\s*/).sort().join(',');
  if (atributos(certificado.Issuer) !== atributos(esperado.IssuerSerial.X509IssuerName))
    throw new Error('el emisor de SigningCertificate no es el del certificado');
  const politica = propiedades.SignaturePolicyIdentifier.SignaturePolicyId;
  if (politica.SigPolicyId.Identifier.Value !== POLITICA)
    throw new Error(`política ${politica.SigPolicyId.Identifier.Value}`);
  const huella = xadesjs.Convert.ToBase64(politica.SigPolicyHash.DigestValue);
  if (huella !== HUELLA_POLITICA) throw new Error(`huella de la política ${huella}`);
  if (politica.SigPolicyHash.DigestMethod.Algorithm !== `${DS}sha1`)
    throw new Error('la huella de la política no es SHA-1');
  const papeles = propiedades.SignerRole.ClaimedRoles;
  if (papeles.Count !== 1 || papeles.Item(0).Value !== 'emisor')
    throw new Error('el papel del firmante no es "emisor"');
  if (!propiedades.SigningTime.Value) throw new Error('sin SigningTime');
}

let fallos = 0;
for (const ruta of process.argv.slice(2)) {
  try {
    await verificar(ruta);
    console.log(`${ruta}: correcta`);
  } catch (e) {
    fallos++;
    console.log(`${ruta}: ${e.message ?? e}`);
  }
}
process.exit(fallos || process.argv.length < 3 ? 1 : 0);
